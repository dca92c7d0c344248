/*
 * Opens a recorder disk, turns its directory into a list of events and serves frames from one
 * selected event. Opening reads the header, loads the directory ring, merges each chain of
 * continuation entries and, on kinds 1 and 2, recounts a last event of length 0. Events of kinds 1
 * and 2 and events of kind 3 live in separate vectors, and both share their numbering with gaps_.
 * Frames need OpenDisk first, then SelectEvent, which loads the event's index or stream table and
 * binds the stream readers that seeking and reading go through. Browsing with FirstEvent and
 * NextEvent moves its own position and leaves the selection alone.
 */
#include "storage/disk_database.h"

#include <algorithm>
#include <new>
#include <cstdio>
#include <cstring>

#include "base/endian.h"
#include "storage/frame_info.h"
#include "storage/recorder_time.h"

namespace storage {

using namespace base;

namespace {

constexpr uint32_t kMaxEventSeconds = 31622400;  // a year of index seconds: larger lengths are damage
// Bounds the recount loop in CountFrames, which would otherwise run for as long as the index keeps
// yielding plausible seconds.
constexpr uint32_t kMaxRecountSeconds = 1000000;
// Index values are 4 bytes each, so a 512-byte sector holds 128 of them.
constexpr uint32_t kIndexPerSector = kSectorBytes / 4;

// One shared table for the events that never merged anything, so GetGapTable can return a
// reference without allocating a table per event. It is built on the first call and lives until
// the program ends.
const SegmentGapTable& SingleEntryTable() {
  static const SegmentGapTable table = [] {
    SegmentGapTable t;
    ResetSegmentGapTable(t);
    return t;
  }();
  return table;
}

// Counts VOP start codes in data: mode 0 from the first second marker (a B2
// code with a VOP start code 8 bytes after it) to the end; mode 1 from the
// start until the next such marker.
int CountVops(const uint8_t* d, size_t n, int mode) {
  int count = 0;
  bool counting = mode == 1;
  // Only whole 4-byte start codes count: one cut off by the end of the data is not seen.
  for (size_t i = 0; i + 4 <= n; ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
    const uint8_t code = d[i + 3];
    // The bound on i + 12 keeps the look-ahead inside the data. In mode 0 the VOP that belongs to
    // the marker is counted as well, because the scan reaches it 8 bytes later with counting
    // already on.
    if (code == 0xB2 && i + 12 <= n && d[i + 8] == 0 && d[i + 9] == 0 && d[i + 10] == 1 && d[i + 11] == 0xB6) {
      if (mode == 1) return count;
      counting = true;
    } else if (code == 0xB6 && counting) {
      ++count;
    }
  }
  return count;
}

}  // namespace

// The readers are created once and live as long as this object. Selecting or closing only binds
// and unbinds them.
CDiskDatabase::CDiskDatabase(const DiskDatabaseOptions& options) : CPhysicalDisk(options.access), options_(options) {
  for (auto& r : readers_) r.reset(new CStreamReader(options.refillSectors));
}

CDiskDatabase::~CDiskDatabase() { CloseDisk(); }

// Drops the event list and everything derived from the selected event. The readers are unbound
// here because their bindings describe an event that no longer exists.
void CDiskDatabase::ClearEvents() {
  events12_.clear();
  events3_.clear();
  gaps_.clear();
  eventCount_ = 0;
  position_ = 0;
  secondIndex_.clear();
  streamTable_ = StreamTable();
  for (auto& r : readers_) r->Unbind();
  selected_ = 0;
  hasSelection_ = false;
  selectedLength_ = 0;
  audioRegion_ = false;
  std::memset(videoFlags_, 0, sizeof videoFlags_);
  std::memset(audioFlags_, 0, sizeof audioFlags_);
}

// Events go first, then the headers, then the device itself. With eventCount_ at 0 every range
// check on an event number fails, so the getters answer with their "not there" values after a
// close.
void CDiskDatabase::CloseDisk() {
  ClearEvents();
  kind_ = 0;
  diskNumber_ = -1;
  header12_ = DiskHeader12();
  header3_ = DiskHeader3();
  Close();
}

void CDiskDatabase::CloseWithProgress(const std::string& message) {
  const int count = eventCount_;
  // Percentages run from 0 to 100 inclusive: five events report 0, 25, 50, 75 and 100. A single
  // event reports 100 at once, which also avoids dividing by zero.
  for (int i = 0; i < count; ++i) {
    if (size_t(i) < gaps_.size()) gaps_[size_t(i)].reset();
    if (progress_) progress_(count > 1 ? i * 100 / (count - 1) : 100, message);
  }
  // The loop released only the gap tables. This call frees the rest, and it is also what closes a
  // disk without events, for which no progress is reported.
  CloseDisk();
}

// Reports only when the text changes, so a directory of many thousands of entries causes about a
// hundred callbacks. Kind 3 rounds the text and the others cut it: entry 2 of 3 gives "67 %" for
// kind 3 and "66 %" otherwise, while the number passed is 66 in both cases.
void CDiskDatabase::Progress(int entry, int count) {
  if (!progress_ || count <= 0) return;
  char text[32];
  const double percent = double(entry) / count * 100.0;
  if (kind_ == kDiskKind3)
    std::snprintf(text, sizeof text, "%.0f %%", percent);
  else
    std::snprintf(text, sizeof text, "%d %%", int(percent));
  if (text == lastProgressText_) return;
  lastProgressText_ = text;
  progress_(int(percent), text);
}

// Creates the table at the first merge into event e, so a null slot keeps meaning a single-entry
// event. The caller must keep e below gaps_.size().
SegmentGapTable& CDiskDatabase::GapTableFor(int e) {
  auto& slot = gaps_[size_t(e)];
  if (!slot) {
    slot.reset(new SegmentGapTable);
    ResetSegmentGapTable(*slot);
  }
  return *slot;
}

// The output holds the entries in logical order, with the wrap already undone, so the caller can
// walk it from front to back. first must be at least 1 and ring above 0.
bool CDiskDatabase::ReadDirectory(uint64_t directorySector, uint32_t first, uint32_t count, uint32_t ring,
                                  std::vector<uint8_t>& out) {
  // Entries first .. first + count - 1 (numbered from 1), wrapping at the end
  // of the ring; read as at most two spans of whole sectors.
  out.assign(size_t(count) * kEntryBytes, 0);
  uint32_t done = 0;
  uint32_t slot = (first - 1) % ring;
  while (done < count) {
    // Stops the run at the end of the ring. With ring 100, first 99 and count 5, slot starts at 98
    // and the runs are 2 entries from slot 98, then 3 from slot 0.
    const uint32_t run = uint32_t(std::min<uint64_t>(count - done, uint64_t(ring) - slot));
    const uint64_t firstSector = directorySector + slot / kEntriesPerSector;
    const uint64_t lastSector = directorySector + (uint64_t(slot) + run - 1) / kEntriesPerSector;
    const uint64_t sectors = lastSector - firstSector + 1;
    std::vector<uint8_t> buf;
    buf.resize(size_t(sectors) * kSectorBytes);
    for (uint64_t s = 0; s < sectors;) {  // reads of at most 4 MiB
      const uint32_t n = uint32_t(std::min<uint64_t>(sectors - s, 8192));
      if (!ReadSectorsExact(firstSector + s, n, buf.data() + size_t(s) * kSectorBytes)) return false;
      s += n;
    }
    // The first sector read may begin with entries before the wanted one: slot 98 lies in
    // directory sector 6 at 16 entries per sector, so 2 entries are skipped.
    std::memcpy(out.data() + size_t(done) * kEntryBytes, buf.data() + size_t(slot % kEntriesPerSector) * kEntryBytes,
                size_t(run) * kEntryBytes);
    done += run;
    slot = 0;
  }
  return true;
}

// Turns an allocation failure anywhere in the pass into an ordinary error. CloseDisk releases the
// half-built event list before the message is set.
bool CDiskDatabase::OpenDisk(int driveNumber) {
  openError_.clear();
  try {
    return OpenPass(driveNumber, true);
  } catch (const std::bad_alloc&) {
    // A directory of millions of entries does not fit a 32-bit process.
    CloseDisk();
    openError_ = "not enough memory for the disk's directory";
    return false;
  }
}

// Does one complete load from a closed state. Each failure after the device is open closes it
// again, so a false return leaves no partial list. mayRepairHeader is false on the second pass,
// which limits the recursion to one level.
bool CDiskDatabase::OpenPass(int driveNumber, bool mayRepairHeader) {
  CloseDisk();
  lastProgressText_.clear();
  const bool opened = options_.access == DiskAccess::ReadOnly ? OpenReadOnly(driveNumber) : Open(driveNumber);
  if (!opened) {
    openError_ = "the disk cannot be opened";
    return false;
  }
  kind_ = ReadDiskSignature();
  uint8_t sector0[kSectorBytes];
  if (kind_ == kNotRecorderDisk || !ReadSectorsExact(0, 1, sector0)) {
    openError_ = kind_ == kNotRecorderDisk ? "not a recorder disk" : "the disk header cannot be read";
    CloseDisk();
    return false;
  }
  uint64_t directorySector = 0;
  uint32_t first = 0, count = 0;
  if (kind_ == kDiskKind3) {
    header3_ = ParseDiskHeader3(sector0);
    if (!IsUsableHeader3(header3_)) {
      openError_ = "the disk header is damaged";
      CloseDisk();
      return false;
    }
    directorySector = header3_.directorySector;
    first = header3_.first;
    count = header3_.count;
    slots_ = count;
    ring_ = 0xFFFFFFFFu;  // no wrap known for kind 3: entries lie one after another
  } else {
    header12_ = ParseDiskHeader12(kind_, sector0);
    directorySector = header12_.directorySector;
    first = header12_.first;
    count = header12_.count;
    ring_ = kind_ == kDiskKind1 ? kKind1Slots : kKind2Slots;
    if (kind_ == kDiskKind1 && count > kKind1Slots) count = kKind1Slots;  // never more events than slots
    slots_ = kind_ == kDiskKind1 ? kKind1Slots : count;
  }
  // Entry numbers start at 1, and a first of 0 would underflow in ReadDirectory. Kind 3 has no
  // ring to wrap in, so its last entry number must itself fit in 32 bits.
  if (count == 0 || count > kMaxDirectoryEntries || first == 0 || (kind_ != kDiskKind3 && first > ring_) ||
      (kind_ == kDiskKind3 && uint64_t(first) + count - 1 > 0xFFFFFFFFull)) {
    openError_ = "the disk's directory is empty or damaged";
    CloseDisk();
    return false;
  }
  if (progress_) progress_(0, "0 %");

  std::vector<uint8_t> directory;
  if (!ReadDirectory(directorySector, first, count, ring_, directory)) {
    openError_ = "the disk's directory cannot be read";
    CloseDisk();
    return false;
  }

  // Walk the entries, merging continuations.
  if (kind_ == kDiskKind3)
    events3_.resize(count);
  else
    events12_.resize(count);
  // Sized for the case where nothing merges. e advances at most once per entry read, so it never
  // passes j and stays inside both vectors; the surplus is cut off after the walk.
  gaps_.resize(count);
  int e = 0;
  bool pending = false;
  for (uint32_t j = 0; j < count; ++j) {
    const uint8_t* p = directory.data() + size_t(j) * kEntryBytes;
    Progress(int(j) + 1, int(count));
    // pending says that the previous entry announced a continuation, so this entry belongs to
    // event e, which has not been advanced yet.
    bool merge = pending;
    if (merge && options_.splitLongChains && gaps_[size_t(e)] && (*gaps_[size_t(e)])[0] >= kMaxGapEntries) {
      ++e;  // the backup tool starts a new event after 900 merged entries
      merge = false;
    }
    bool continues;
    if (kind_ == kDiskKind3) {
      EventInfoFs entry;
      ParseEntryFs(p, entry);
      continues = entry.continues();
      if (!merge) {
        events3_[size_t(e)] = entry;
        gaps_[size_t(e)].reset();
      } else {
        EventInfoFs& ev = events3_[size_t(e)];
        SegmentGapTable& gap = GapTableFor(e);
        // The expected time is the event's first start plus all its merged seconds, without
        // earlier gaps, so the stored gaps are cumulative. At full rate, start 1000 and length 30
        // followed by an entry at 1035 gives gap 5; if that entry adds 20 seconds and the next
        // starts at 1058, expected is 1050 and the gap is 8.
        const uint64_t expected = uint64_t(ev.startSeconds) * 1000 + uint64_t(ev.length) * (ev.mode == 2 ? 2000 : 1000);
        const uint64_t actual = uint64_t(entry.startSeconds) * 1000;
        // gap[0] is the slot for the next merge. Slot k holds the gap in seconds, and slot
        // kMaxGapEntries + k holds the event's length before this entry joined. Once the table is
        // full, merging goes on but no further gaps are recorded.
        const int32_t k = gap[0];
        if (k <= kMaxGapEntries) {
          gap[size_t(k)] = int32_t(actual > expected ? (actual - expected) / 1000 : 0);
          gap[size_t(kMaxGapEntries + k)] = int32_t(ev.length);
        }
        // Must follow the table update, which needs the length as it was before this entry.
        ev.length += entry.length;
        ev.endSeconds = entry.endSeconds;  // the chain ends where its last entry ends
        gap[0] += 1;
      }
    } else {
      EventInfo entry;
      ParseEntry(p, entry);
      continues = entry.continues;
      if (!merge) {
        events12_[size_t(e)] = entry;
        gaps_[size_t(e)].reset();
      } else {
        EventInfo& ev = events12_[size_t(e)];
        SegmentGapTable& gap = GapTableFor(e);
        // Same cumulative rule as for kind 3, in file time. A half-rate index second lasts two
        // wall-clock seconds, and an entry that starts earlier than expected counts as gap 0.
        const FileTime expected =
            AddMs(SecondsToFileTime(ev.startSeconds), int64_t(ev.length) * (ev.IsHalfRate() ? 2000 : 1000));
        const FileTime actual = SecondsToFileTime(entry.startSeconds);
        const int32_t k = gap[0];
        if (k <= kMaxGapEntries) {
          gap[size_t(k)] = int32_t(std::max<int64_t>(DiffMs(actual, expected), 0) / 1000);
          gap[size_t(kMaxGapEntries + k)] = int32_t(ev.length);
        }
        ev.length += entry.length;
        ev.endSeconds = entry.endSeconds;
        ev.continues = entry.continues;
        gap[0] += 1;
      }
    }
    if (continues) {
      pending = true;
    } else {
      pending = false;
      ++e;
    }
  }
  // Set before the repair below, because CountFrames rejects event numbers at or above
  // eventCount_.
  eventCount_ = e;  // an event whose last entry still continues is not counted
  if (kind_ == kDiskKind3) {
    events3_.resize(size_t(e));
    gaps_.resize(size_t(e));
    diskNumber_ = driveNumber;
    return true;
  }
  events12_.resize(size_t(e));
  gaps_.resize(size_t(e));

  // Unclosed last event (kinds 1, 2): recount its seconds and repair its entry.
  if (e >= 1) {
    EventInfo& last = events12_[size_t(e - 1)];
    uint32_t firstPrime = first;
    if (e > 1 && last.firstIndex == 0 && last.length == 0) ++firstPrime;
    if (firstPrime > 1 && last.length == 0) ++firstPrime;
    if (last.length == 0) {
      // Despite its name, CountFrames returns a number of index seconds, which is what the length
      // field holds.
      const uint32_t length = CountFrames(e - 1, last.frameRate);
      // Zero-based slot of the last directory entry: first 1 and count 10 give slot 9, and a
      // wrapped ring folds back to its start.
      const uint32_t entryPosition = uint32_t((uint64_t(first) + count - 2) % ring_);
      // On a disk opened for reading only, the recounted length stays in memory and is worked out
      // again at the next open.
      if (CanWrite()) RepairEventEntry(length, entryPosition, firstPrime);
      last.length = length;
      last.endSeconds = last.RepairedEndSeconds(length);  // what the disk now holds
    }
  }
  diskNumber_ = driveNumber;

  // A header repair closes the disk (whether its writes succeeded or not);
  // the second pass stands.
  if (mayRepairHeader && CanWrite()) {
    RepairHeader();
    // kind_ is tested instead of the return value, because RepairHeader also returns false when it
    // found nothing to change and left the disk open.
    if (kind_ == kNotRecorderDisk) return OpenPass(driveNumber, false);
  }
  return true;
}

// Reads index elements numbered from the start of the index area, stored as big-endian 32-bit
// values. It relies on header12_, so it serves kinds 1 and 2 only. A count of 0 succeeds with an
// empty result.
bool CDiskDatabase::ReadIndexValues(uint64_t firstElement, uint64_t count, std::vector<uint32_t>& out) {
  out.clear();
  if (count == 0) return true;
  // Elements 126 to 129 span index sectors 0 and 1; the copy then starts at byte 504 of the
  // buffer.
  const uint64_t firstSector = uint64_t(header12_.indexSector) + firstElement / kIndexPerSector;
  const uint64_t lastSector = uint64_t(header12_.indexSector) + (firstElement + count - 1) / kIndexPerSector;
  const uint64_t sectors = lastSector - firstSector + 1;
  std::vector<uint8_t> buf(size_t(sectors) * kSectorBytes);
  for (uint64_t s = 0; s < sectors;) {
    const uint32_t n = uint32_t(std::min<uint64_t>(sectors - s, 8192));
    if (!ReadSectorsExact(firstSector + s, n, buf.data() + size_t(s) * kSectorBytes)) return false;
    s += n;
  }
  out.resize(size_t(count));
  const size_t base = size_t(firstElement % kIndexPerSector) * 4;
  for (uint64_t i = 0; i < count; ++i) out[size_t(i)] = LoadBe32(buf.data() + base + size_t(i) * 4);
  return true;
}

// Counts how many consecutive index seconds from the event's first one hold a plausible number of
// VOPs, and stops at the first that does not. The result is in seconds. A rate outside the table,
// or a failed read at the first second, gives 0.
uint32_t CDiskDatabase::CountFrames(int i, float rate) {
  if (kind_ == kDiskKind3 || i < 0 || i >= eventCount_) return 0;
  int low, high, highInFirstSector;
  // The lower limit is four times the rate, for instance 4 x 15 = 60. Rate 12.5 is the exception
  // and shares the limits of 25.
  if (rate == 25.0f || rate == 12.5f) {
    low = 100;
    high = highInFirstSector = 101;
  } else if (rate == 12.0f) {
    low = 48;
    high = highInFirstSector = 49;
  } else if (rate == 15.0f) {
    low = 60;
    high = highInFirstSector = 61;
  } else if (rate == 30.0f) {
    low = 120;
    high = 121;
    highInFirstSector = 122;
  } else
    return 0;  // no known rate: nothing can be recounted

  const uint64_t f = events12_[size_t(i)].firstIndex;
  std::vector<uint8_t> data;
  auto countRange = [&](uint32_t from, uint32_t to, int mode) -> int {
    // Index values are sector numbers, and stale ones may run backwards or far ahead. Such a range
    // counts as 0 VOPs, which normally falls below the lower limit and ends the recount.
    if (to <= from || uint64_t(to - from) * kSectorBytes > kMaxSecondBytes) return 0;
    data.resize(size_t(to - from) * kSectorBytes);
    if (!ReadSectorsExact(from, to - from, data.data())) return 0;
    return CountVops(data.data(), data.size(), mode);
  };
  uint32_t result = 0;
  std::vector<uint32_t> v;
  for (uint64_t k = f; k < f + kMaxRecountSeconds; ++k) {
    if (!ReadIndexValues(k, 3, v)) break;
    // A second's data need not begin or end exactly on a sector boundary. Its VOPs therefore run
    // from the first marker in its own sectors to the first marker in the next second's sectors,
    // which is why three index values are needed.
    const int vops = countRange(v[0], v[1], 0) + countRange(v[1], v[2], 1);
    // The wider limit applies while k is in the same index sector as the event's first second. It
    // makes a difference only at rate 30, where 122 is accepted there and 121 afterwards.
    const bool firstSector = k / kIndexPerSector == f / kIndexPerSector;
    if (vops < low || vops > (firstSector ? highInFirstSector : high)) break;
    ++result;
  }
  return result;
}

// Moves the header's first entry forward to the oldest one that still counts, in three steps: walk
// back from the newest entry to the second one with firstIndex 0, search forward from there for
// the new first entry, then write the header. Any failed read before the write returns false with
// the disk untouched and still open.
bool CDiskDatabase::RepairHeader() {
  if (!CanWrite()) return false;
  uint8_t header[kSectorBytes];
  if (!ReadSectorsExact(0, 1, header)) return false;
  const int kind = DiskKindFromSector(header);
  if (kind != kDiskKind1 && kind != kDiskKind2) return false;
  const DiskHeader12 h = ParseDiskHeader12(kind, header);
  const uint32_t ring = kind == kDiskKind1 ? kKind1Slots : kKind2Slots;
  if (h.count == 0 || h.first == 0) return false;
  const uint64_t lst = uint64_t(h.first) + h.count - 1;

  // Entries are read in chunks of 8 directory sectors (128 entries).
  std::vector<uint8_t> chunk(8 * kSectorBytes);
  // No real sector has this number, so the first call of entry always reads. Later calls within
  // the same chunk reuse it.
  uint64_t chunkSector = UINT64_MAX;
  auto entry = [&](uint64_t n, EventInfo& out) -> bool {
    const uint64_t slot = (n - 1) % ring;
    // Slot 300 lies in chunk 2, which starts 16 sectors into the directory, and is entry 44 of
    // that chunk.
    const uint64_t sector = uint64_t(h.directorySector) + 8 * (slot * kEntryBytes / 4096);
    if (sector != chunkSector) {
      if (!ReadSectorsExact(sector, 8, chunk.data())) return false;
      chunkSector = sector;
    }
    ParseEntry(chunk.data() + size_t(slot % 128) * kEntryBytes, out);
    return true;
  };

  // n, N and m are running entry numbers that may exceed the ring; entry() folds them into slots.
  // This keeps the comparisons with lst and h.first simple across a wrap.
  uint64_t g = 0, n = lst, N = 0;
  uint32_t d = 0;
  int zeros = 0;
  for (;; --n) {
    EventInfo e;
    if (!entry(n, e)) return false;
    if (n == lst) {
      // g is the index element just after the newest event, and d is the data sector stored there.
      // Together they mark where the newest recording ends.
      g = uint64_t(e.firstIndex) + e.length;
      std::vector<uint32_t> v;
      if (!ReadIndexValues(g, 1, v)) return false;
      d = v[0];
    }
    if (e.firstIndex == 0 && ++zeros == 2) {
      N = n;
      break;
    }
    if (n == h.first) return false;  // fewer than two entries without an index
  }
  // The first entry after N that either has firstIndex 0 or lies wholly at or beyond g and d
  // becomes the new first. With lst 20, N 9 and a match at 12, the header gets first 12 and count
  // 9.
  uint64_t E = lst + 1;
  for (uint64_t m = N + 1; m <= lst; ++m) {
    EventInfo e;
    if (!entry(m, e)) return false;
    if (e.firstIndex == 0 || (e.firstDataSector >= d && e.firstIndex >= g)) {
      E = m;
      break;
    }
  }
  const uint64_t newCount = lst + 1 - E;
  if (newCount == 0) return false;  // a header without entries would no longer open
  StoreFirstAndCount(kind, header, uint32_t((E - 1) % ring + 1), uint32_t(newCount));
  // The header is written to sectors 0 and 1. The second write stands before "&& ok" so that it is
  // tried even when the first one failed.
  bool ok = WriteSectors(0, 1, header) == int64_t(kSectorBytes);
  ok = WriteSectors(1, 1, header) == int64_t(kSectorBytes) && ok;
  // The loaded event list was built from the old header, so the disk has to be opened again to get
  // a matching one.
  CloseDisk();
  return ok;
}

// Clears out first, so a failed read does not leave the previous event's table behind.
bool CDiskDatabase::ReadStreamTableOf(const EventInfoFs& e, StreamTable& out) {
  out = StreamTable();
  const uint32_t sectors = header3_.tableBytes / kSectorBytes;
  std::vector<uint8_t> buf(size_t(sectors) * kSectorBytes);
  if (sectors == 0 || !ReadSectorsExact(e.tableSector, sectors, buf.data())) return false;
  return ParseStreamTable(buf.data(), buf.size(), header3_.streams, out);
}

// Replaces the selection: old index, flags and bindings go first, then the new event's data is
// loaded, the readers are bound and the decoder format is announced. A kind 3 event whose stream
// table cannot be read is still selected, with length 0, no channel flags and a 352 x 288 picture.
bool CDiskDatabase::SelectEvent(int i) {
  if (kind_ == 0 || i < 0 || i >= eventCount_) return false;
  secondIndex_.clear();
  streamTable_ = StreamTable();
  for (auto& r : readers_) r->Unbind();
  std::memset(videoFlags_, 0, sizeof videoFlags_);
  std::memset(audioFlags_, 0, sizeof audioFlags_);
  int width = 352, height = 288;
  bool halfRate = false;
  if (kind_ == kDiskKind3) {
    const EventInfoFs& e = events3_[size_t(i)];
    selectedLength_ = 0;
    audioRegion_ = false;
    if (ReadStreamTableOf(e, streamTable_)) {
      // Stream k carries channels 4k to 4k + 3, with video in the low four presence bits and audio
      // in the high four. Presence 0x21 in stream 1 means video on channel 4 and audio on channel
      // 5.
      const uint32_t streams = std::min<uint32_t>(header3_.streams, kMaxStreams);
      for (uint32_t k = 0; k < streams; ++k)
        for (int j = 0; j < 4; ++j) {
          videoFlags_[4 * k + uint32_t(j)] = uint8_t((streamTable_.streams[k].presence >> j) & 1);
          audioFlags_[4 * k + uint32_t(j)] = uint8_t((streamTable_.streams[k].presence >> (4 + j)) & 1);
        }
      selectedLength_ = streamTable_.length;
      audioRegion_ = audioFlags_[0] != 0;
      width = streamTable_.streams[0].width;
      height = streamTable_.streams[0].height;
      halfRate = streamTable_.standard == 2;
    }
  } else {
    const EventInfo& e = events12_[size_t(i)];
    // One value more than the length is read, because the end of the last second is the start of
    // the one after it. The length limit is tested first, so a damaged entry cannot demand a huge
    // buffer.
    if (e.length > kMaxEventSeconds || !ReadIndexValues(e.firstIndex, uint64_t(e.length) + 1, secondIndex_)) {
      secondIndex_.clear();
      return false;
    }
    width = e.width;
    height = e.height;
    audioRegion_ = e.hasAudio;
    halfRate = e.IsHalfRate();
    selectedLength_ = e.length;
    std::memcpy(videoFlags_, e.video, sizeof videoFlags_);
    std::memcpy(audioFlags_, e.audio, sizeof audioFlags_);
  }
  vol_ = BuildVolHeader(width, height);
  selected_ = i;
  hasSelection_ = true;

  StreamBinding b;
  b.disk = this;
  b.kind = kind_;
  b.length = selectedLength_;
  b.audioRegion = audioRegion_;
  b.halfRate = halfRate;
  b.vol = vol_;
  if (kind_ == kDiskKind3) {
    if (streamTable_.valid) {
      const uint32_t streams = std::min<uint32_t>(header3_.streams, kMaxStreams);
      // Every stream gets its own copy of the common binding; only the stream number differs
      // between them.
      for (uint32_t k = 0; k < streams; ++k) {
        StreamBinding sb = b;
        sb.stream = int(k);
        sb.recordsSector = events3_[size_t(i)].tableSector + 1;
        sb.recordBytes = header3_.recordBytes;
        sb.streamCount = header3_.streams;
        readers_[k]->Bind(std::move(sb));
      }
    }
  } else {
    // A copy, since secondIndex_ itself stays available through SelectedSecondIndex.
    b.secondIndex = secondIndex_;
    readers_[0]->Bind(std::move(b));
  }

  decoderInput_ = DecoderInputFormat();
  decoderInput_.width = width;
  decoderInput_.height = height;
  decoderInput_.compression = base::MakeFourCc('X', 'V', 'I', 'D');
  // For 352 x 288 this is 202752 bytes with factor 2 and 304128 with factor 3.
  decoderInput_.imageSize = uint32_t(width * height * options_.imageSizeFactor);
  // Called last, when the selection and the reader bindings are already in place for a callback
  // that queries this object.
  if (decoderFormat_) decoderFormat_(decoderInput_);
  return true;
}

bool CDiskDatabase::SeekToSecond(uint32_t s) {
  if (!hasSelection_) return false;
  if (kind_ == kDiskKind3) {
    bool any = false, all = true;
    for (auto& r : readers_)
      if (r->IsBound()) {
        any = true;
        // The seek stands before "&& all" so that every bound reader is moved even after one has
        // failed. With no reader bound the whole seek fails.
        all = r->SeekToSecond(s) && all;
      }
    return any && all;
  }
  return readers_[0]->SeekToSecond(s);
}

// Maps the channel to its stream reader: on kind 3, channel 6 goes to reader 1. Kinds 1 and 2 have
// a single stream with channels 0 to 3. The result is cleared even when -1 is returned.
int CDiskDatabase::ReadFrame(int channel, const FrameRequest& request, FrameResult& result) {
  result = FrameResult();
  if (channel < 0 || !hasSelection_) return -1;
  if (kind_ == kDiskKind3) {
    const uint32_t k = uint32_t(channel) / 4;
    if (k >= std::min<uint32_t>(header3_.streams, kMaxStreams)) return -1;
    return readers_[k]->ReadFrame(request, result);
  }
  if (channel > 3) return -1;
  return readers_[0]->ReadFrame(request, result);
}

// Takes the request by value, so setting the flag does not alter the caller's copy. A negative
// audioChannel leaves the request as it was.
int CDiskDatabase::ReadBackupFrame(int channel, FrameRequest request, FrameResult& result) {
  if (request.audioChannel >= 0) request.allAudioChannels = true;
  return ReadFrame(channel, request, result);
}

bool CDiskDatabase::FirstEvent(SystemTime& start, SystemTime& end) { return GotoEvent(0, start, end); }

// After opening, the position is already 0, so a first call here yields event 1. FirstEvent is the
// way to get event 0.
bool CDiskDatabase::NextEvent(SystemTime& start, SystemTime& end) {
  if (position_ + 1 >= eventCount_) return false;
  return GotoEvent(position_ + 1, start, end);
}

bool CDiskDatabase::GotoEvent(int i, SystemTime& start, SystemTime& end) {
  if (eventCount_ == 0 || i < 0 || i >= eventCount_) return false;
  position_ = i;
  GetEntryStartTime(i, start);
  GetEventEndTime(i, end);
  return true;
}

uint32_t CDiskDatabase::GetEventStartSeconds(int i) const {
  if (i < 0 || i >= eventCount_) return 0;
  return kind_ == kDiskKind3 ? events3_[size_t(i)].startSeconds : events12_[size_t(i)].startSeconds;
}

uint32_t CDiskDatabase::GetEventLength(int i) const {
  if (i < 0 || i >= eventCount_) return 0;
  return kind_ == kDiskKind3 ? events3_[size_t(i)].length : events12_[size_t(i)].length;
}

bool CDiskDatabase::GetEntryStartTime(int i, SystemTime& out) const {
  if (i < 0 || i >= eventCount_) return false;
  out = SecondsToSystemTime(GetEventStartSeconds(i));
  return true;
}

bool CDiskDatabase::GetEventStartTime(SystemTime& out) const {
  if (!hasSelection_) return false;
  return GetEntryStartTime(selected_, out);
}

bool CDiskDatabase::GetEventEndTime(int i, SystemTime& out) const {
  if (i < 0 || i >= eventCount_) return false;
  if (kind_ == kDiskKind3) {
    out = SecondsToSystemTime(events3_[size_t(i)].endSeconds);
  } else {
    const EventInfo& e = events12_[size_t(i)];
    // An end time of 0 means none is stored, so the end is worked out from the start and the
    // wall-clock duration of the length.
    out = SecondsToSystemTime(e.endSeconds ? e.endSeconds : uint32_t(e.startSeconds + e.WallSeconds(e.length)));
  }
  return true;
}

// For kind 3 this reads the stream table from disk at each call, and an unreadable table gives
// false. The width, height and video mask getters work the same way and give 0.
bool CDiskDatabase::IsHalfRateEvent(int i) {
  if (i < 0 || i >= eventCount_) return false;
  if (kind_ == kDiskKind3) {
    StreamTable t;
    return ReadStreamTableOf(events3_[size_t(i)], t) && t.standard == 2;
  }
  return events12_[size_t(i)].IsHalfRate();
}

int CDiskDatabase::GetEventWidth(int i) {
  if (i < 0 || i >= eventCount_) return 0;
  if (kind_ == kDiskKind3) {
    StreamTable t;
    return ReadStreamTableOf(events3_[size_t(i)], t) ? t.streams[0].width : 0;
  }
  return events12_[size_t(i)].width;
}

int CDiskDatabase::GetEventHeight(int i) {
  if (i < 0 || i >= eventCount_) return 0;
  if (kind_ == kDiskKind3) {
    StreamTable t;
    return ReadStreamTableOf(events3_[size_t(i)], t) ? t.streams[0].height : 0;
  }
  return events12_[size_t(i)].height;
}

int CDiskDatabase::GetRecordType(int i) const {
  if (i < 0 || i >= eventCount_) return 0;
  return kind_ == kDiskKind3 ? events3_[size_t(i)].RecordType() : events12_[size_t(i)].recordType;
}

bool CDiskDatabase::HasVideo(int channel) const {
  return hasSelection_ && channel >= 0 && channel < kChannelCount && videoFlags_[channel] != 0;
}

bool CDiskDatabase::HasAudio(int channel) const {
  return hasSelection_ && channel >= 0 && channel < kChannelCount && audioFlags_[channel] != 0;
}

// The reference belongs to this object or to the shared table. One obtained for a merged event
// must not be kept past closing or reopening the disk.
const SegmentGapTable& CDiskDatabase::GetGapTable(int i) const {
  if (i < 0 || i >= eventCount_ || !gaps_[size_t(i)]) return SingleEntryTable();
  return *gaps_[size_t(i)];
}

// Null for a kind 3 disk, just as GetEventInfoFs gives null for the other kinds. The pointer leads
// into the event vector and ends with the open disk.
const EventInfo* CDiskDatabase::GetEventInfo(int i) const {
  if (kind_ == kDiskKind3 || i < 0 || i >= eventCount_) return nullptr;
  return &events12_[size_t(i)];
}

const EventInfoFs* CDiskDatabase::GetEventInfoFs(int i) const {
  if (kind_ != kDiskKind3 || i < 0 || i >= eventCount_) return nullptr;
  return &events3_[size_t(i)];
}

uint16_t CDiskDatabase::GetEventVideoMask(int i) {
  if (i < 0 || i >= eventCount_) return 0;
  uint16_t mask = 0;
  if (kind_ != kDiskKind3) {
    for (int c = 0; c < 16; ++c)
      if (events12_[size_t(i)].video[c]) mask = uint16_t(mask | (1u << c));
    return mask;
  }
  StreamTable t;
  if (!ReadStreamTableOf(events3_[size_t(i)], t)) return 0;
  // Keeps the four video bits and moves them to the stream's channels: presence 0x03 in stream 2
  // gives mask 0x0300, channels 8 and 9.
  for (size_t k = 0; k < t.streams.size() && k < kMaxStreams; ++k)
    mask = uint16_t(mask | ((t.streams[k].presence & 0x0F) << (4 * k)));
  return mask;
}

float CDiskDatabase::GetEventFrameRate(int i) {
  if (i < 0 || i >= eventCount_) return 0;
  if (kind_ != kDiskKind3) return events12_[size_t(i)].frameRate;
  if (IsHalfRateEvent(i)) return 12;
  const int w = hasSelection_ && streamTable_.valid ? streamTable_.streams[0].width : 0;
  const int h = hasSelection_ && streamTable_.valid ? streamTable_.streams[0].height : 0;
  if (w == 720 && h == 240) return 15;
  if (w == 352 && h == 240) return 30;
  if (w == 720 && h == 288) return 12;
  if (w == 352 && h == 288) return 25;
  return 30;
}

bool CDiskDatabase::GetEventStartAndLength(int i, SystemTime& start, int& length) const {
  if (eventCount_ == 0 || i < 0 || i >= eventCount_) return false;
  GetEntryStartTime(hasSelection_ ? selected_ : i, start);
  length = int(GetEventLength(i));
  return true;
}

// Adds up one 16-bit count plus 1 for each second of the selected event, taken from the stream's
// 8-byte slot in each record. Stored counts of 9, 0 and 4 give 10 + 1 + 5 = 16. Anything but a
// valid kind 3 selection gives 0.
uint32_t CDiskDatabase::GetStreamSize(int stream) {
  if (kind_ != kDiskKind3 || !hasSelection_ || stream < 0 || uint32_t(stream) >= header3_.streams ||
      !streamTable_.valid)
    return 0;
  const uint64_t bytes = uint64_t(selectedLength_) * header3_.recordBytes;
  const uint64_t firstSector = events3_[size_t(selected_)].tableSector + 1;
  // Rounds up to whole sectors: 100 records of 64 bytes are 6400 bytes and need 13 sectors.
  const uint64_t sectors = (bytes + kSectorBytes - 1) / kSectorBytes;
  std::vector<uint8_t> buf(size_t(sectors) * kSectorBytes);
  if (sectors == 0 || !ReadSectorsExact(firstSector, uint32_t(sectors), buf.data())) return 0;
  uint64_t total = 0;
  for (uint32_t s = 0; s < selectedLength_; ++s)
    total += uint64_t(LoadBe16(buf.data() + size_t(s) * header3_.recordBytes + size_t(stream) * 8)) + 1;
  // Holds the result at the 32-bit maximum instead of letting it wrap to a small number.
  return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

}  // namespace storage
