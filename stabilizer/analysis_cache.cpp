/*
 * Keeps the motion analysis of source files on disk, one binary log per source, with an INI index
 * that ties each log to the source's path, size and time. Open picks or creates the log, ReadNext
 * walks its records from the start, and Append adds one at the end. Records are checked when read,
 * and Open cuts a damaged tail off before the log is used. When no log is open, Append reports
 * success without writing and ReadNext returns kNoLog, so a caller can carry on without a cache.
 */
#include "stabilizer/analysis_cache.h"

#include <cmath>
#include <cstring>

#include "base/endian.h"
#include "framework/ini_document.h"
#include "storage/dvr_file_io.h"

namespace stabilizer {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Motion values beyond these cannot come from a frame of at most 4,096
// pixels a side; a record holding them is damaged.
constexpr double kMaxShift = 65536.0;
constexpr double kMaxAngle = 360.0;
constexpr double kMaxZoom = 1000.0;

std::string Section(int entry) { return "FileInfo_" + std::to_string(entry); }

double GetDouble(const uint8_t* p) {
  // The value is stored as its 64 bits in little-endian order, so the log does not depend on the
  // host's byte order; memcpy converts without breaking aliasing rules.
  const uint64_t bits = base::LoadLe64(p);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void PutDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  base::StoreLe64(p, bits);
}

// Refuses NaN and infinities; the limit itself passes, so an angle of 360 or -360 is accepted.
bool Finite(double v, double limit) { return std::isfinite(v) && std::fabs(v) <= limit; }

}  // namespace

std::vector<uint8_t> EncodeSlotRecord(const SlotRecordData& record) {
  // The shorter list decides the frame count, and surplus entries of the longer one are dropped.
  // The count and byte size written come from n, not from record.header.
  const size_t n = record.keys.size() < record.records.size() ? record.keys.size() : record.records.size();
  std::vector<uint8_t> out(kSlotHeaderBytes + n * kSlotFrameBytes);
  uint8_t* p = out.data();
  base::StoreLe32(p, uint32_t(record.header.slot));
  base::StoreLe32(p + 4, uint32_t(n));
  base::StoreLe32(p + 8, uint32_t(n * kSlotFrameBytes));
  p += kSlotHeaderBytes;
  // All keys come first, then all motions. With 2 frames the keys fill the first 24 bytes after
  // the header, and the motions the next 64.
  for (size_t i = 0; i < n; ++i, p += 12) {
    base::StoreLe32(p, uint32_t(record.keys[i].slot));
    base::StoreLe32(p + 4, uint32_t(record.keys[i].second));
    base::StoreLe32(p + 8, uint32_t(record.keys[i].tick));
  }
  for (size_t i = 0; i < n; ++i, p += 32) {
    PutDouble(p, record.records[i].tx);
    PutDouble(p + 8, record.records[i].ty);
    PutDouble(p + 16, record.records[i].angle);
    PutDouble(p + 24, record.records[i].zoom);
  }
  return out;
}

bool DecodeSlotHeader(const uint8_t* bytes, SlotHeader* header, std::string* reason) {
  SlotHeader h;
  h.slot = int32_t(base::LoadLe32(bytes));
  h.count = int32_t(base::LoadLe32(bytes + 4));
  h.bytes = int32_t(base::LoadLe32(bytes + 8));
  // The byte count must match the frame count exactly. The product is taken in 64 bits so it
  // cannot overflow, and the bounded count also limits the buffer that callers allocate from
  // h.bytes.
  if (h.slot < 0 || h.slot >= kSlotCount || h.count < 1 || h.count > kMaxFramesPerSlot ||
      int64_t(h.bytes) != int64_t(h.count) * int64_t(kSlotFrameBytes)) {
    if (reason) {
      *reason = "bad slot header (slot " + std::to_string(h.slot) + ", " + std::to_string(h.count) + " frames, " +
                std::to_string(h.bytes) + " bytes)";
    }
    return false;
  }
  *header = h;
  return true;
}

// bytes must hold header.bytes bytes, and header must have passed DecodeSlotHeader. record is
// filled along the way, so after a false return it holds partial data.
bool DecodeSlotBody(const SlotHeader& header, const uint8_t* bytes, SlotRecordData* record, std::string* reason) {
  const size_t n = size_t(header.count);
  record->header = header;
  record->keys.resize(n);
  record->records.resize(n);
  const uint8_t* p = bytes;
  for (size_t i = 0; i < n; ++i, p += 12) {
    FrameKey& k = record->keys[i];
    k.slot = int32_t(base::LoadLe32(p));
    k.second = int32_t(base::LoadLe32(p + 4));
    k.tick = int32_t(base::LoadLe32(p + 8));
    // Each key repeats the slot of its header; a mismatch shows that the record is damaged.
    if (k.slot != header.slot || k.second < 0 || k.second > 59 || k.tick < 0 || k.tick > 39) {
      if (reason) *reason = "bad key " + std::to_string(i) + " in the record of slot " + std::to_string(header.slot);
      return false;
    }
  }
  for (size_t i = 0; i < n; ++i, p += 32) {
    MotionRecord& r = record->records[i];
    r.tx = GetDouble(p);
    r.ty = GetDouble(p + 8);
    r.angle = GetDouble(p + 16);
    r.zoom = GetDouble(p + 24);
    if (!Finite(r.tx, kMaxShift) || !Finite(r.ty, kMaxShift) || !Finite(r.angle, kMaxAngle) ||
        !Finite(r.zoom, kMaxZoom) || r.zoom < 0.0) {
      if (reason) *reason = "bad motion " + std::to_string(i) + " in the record of slot " + std::to_string(header.slot);
      return false;
    }
  }
  return true;
}

// Nothing is put between the two parts, so programFolder must end with a separator: "C:\App\"
// gives "C:\App\Stabilize Data".
std::string CacheFolderForProgram(const std::string& programFolder) { return programFolder + "Stabilize Data"; }

AnalysisCache::AnalysisCache(std::string folder)
    : folder_(std::move(folder)), indexPath_(folder_ + kSeparator + "Tamsel.ini") {}

AnalysisCache::~AnalysisCache() { Close(); }

std::string AnalysisCache::LogPath(int entry) const {
  return folder_ + kSeparator + "Tamsel" + std::to_string(entry) + ".log";
}

// Only the log and entry number are dropped. The remembered source stays, so Open on the same
// unchanged file still answers kSameFile.
void AnalysisCache::Close() {
  if (log_) std::fclose(log_);
  log_ = nullptr;
  entry_ = -1;
}

AnalysisCache::OpenResult AnalysisCache::Open(const std::string& sourcePath, std::string* reason) {
  SourceStamp stamp;
  const bool haveStamp = ReadSourceStamp(sourcePath, &stamp);
  // The same path with an unchanged stamp keeps the current log and its read position.
  if (haveSource_ && haveStamp && framework::EqualsNoCase(sourcePath, sourcePath_) && stamp == sourceStamp_) {
    return kSameFile;
  }
  Close();
  sourcePath_ = sourcePath;
  sourceStamp_ = stamp;
  // With an unreadable stamp this stays false, so the next Open of the same path starts afresh
  // instead of returning kSameFile.
  haveSource_ = haveStamp;
  if (!haveStamp) {
    if (reason) *reason = "cannot read the size and time of " + sourcePath + "; no analysis cache";
    return kNewEntry;
  }
  const std::string size = std::to_string(stamp.size);
  const std::string time = std::to_string(stamp.modified);

  framework::IniDocument index;
  index.LoadFile(indexPath_);
  int counted = 0;
  int sameName = -1;
  for (int i = 0; i < kCacheEntries; ++i) {
    const std::string name = index.GetString(Section(i), "FileName");
    used_[i] = !name.empty();
    if (!used_[i]) continue;
    ++counted;
    // The loop runs on after a match, because used_ must be filled in for all entries.
    if (log_ || !framework::EqualsNoCase(name, sourcePath)) continue;
    if (index.GetString(Section(i), "FileSize") != size || index.GetString(Section(i), "FileTime") != time) {
      if (sameName < 0) sameName = i;  // the file was replaced since: its analysis is stale
      continue;
    }
    // "rb+" does not create a file, so an index entry whose log has vanished is not taken as
    // found.
    log_ = std::fopen(LogPath(i).c_str(), "rb+");
    if (log_) entry_ = i;
  }
  if (log_) {
    const int64_t valid = ValidLength();
    // ReadNext stops at the first bad record, so anything appended behind a damaged tail could
    // never be read back.
    if (valid < storage::DvrFileSize(log_) && !CutLog(valid, reason)) return kNewEntry;
    Rewind();
    return kFound;
  }

  // A stale entry for the same path is reused, so a replaced source does not push out another
  // file's analysis.
  int entry = sameName;
  if (entry < 0) {
    // With a full index, entries are replaced in turn. If nextToReplace_ is 2, log 2 is deleted,
    // the counter moves to 3 and the search below finds entry 2 free; after the last entry it
    // wraps to 0.
    if (counted >= kCacheEntries) {
      std::remove(LogPath(nextToReplace_).c_str());
      used_[nextToReplace_] = false;
      nextToReplace_ = (nextToReplace_ + 1) % kCacheEntries;
    }
    for (int i = 0; i < kCacheEntries && entry < 0; ++i) {
      if (!used_[i]) entry = i;
    }
  }
  if (entry < 0) {
    if (reason) *reason = "no free entry in " + indexPath_;
    return kNewEntry;
  }
  // "wb+" empties an existing log, so stale records do not end up under the new stamp.
  log_ = std::fopen(LogPath(entry).c_str(), "wb+");
  if (!log_) {
    if (reason) *reason = "cannot create " + LogPath(entry) + "; no analysis cache";
    return kNewEntry;
  }
  index.WriteString(Section(entry), "FileName", sourcePath);
  index.WriteString(Section(entry), "FileSize", size);
  index.WriteString(Section(entry), "FileTime", time);
  // The log is created before the index names it. If the index cannot be saved, the log is removed
  // again, since no later Open could match it to this source.
  if (!index.SaveFile(indexPath_)) {
    Close();
    std::remove(LogPath(entry).c_str());
    if (reason) *reason = "cannot write " + indexPath_ + "; no analysis cache";
    return kNewEntry;
  }
  entry_ = entry;
  used_[entry] = true;
  return kNewEntry;
}

// Adds up the whole records from the start and stops at the first one that is short or fails its
// checks. The read position is left wherever that happened, so Open rewinds afterwards.
int64_t AnalysisCache::ValidLength() {
  Rewind();
  int64_t valid = 0;
  std::vector<uint8_t> body;
  SlotRecordData record;
  for (;;) {
    uint8_t head[kSlotHeaderBytes];
    SlotHeader header;
    if (storage::DvrFileRead(head, sizeof head, log_) != sizeof head || !DecodeSlotHeader(head, &header, nullptr))
      break;
    body.resize(size_t(header.bytes));
    if (storage::DvrFileRead(body.data(), body.size(), log_) != body.size() ||
        !DecodeSlotBody(header, body.data(), &record, nullptr)) {
      break;
    }
    valid += int64_t(kSlotHeaderBytes + body.size());
  }
  return valid;
}

bool AnalysisCache::CutLog(int64_t length, std::string* reason) {
  // Close resets entry_, so the number is kept here for the failure message. The file is closed
  // before it is cut by path, then reopened.
  const int entry = entry_;
  std::fclose(log_);
  log_ = nullptr;
  if (storage::TruncateFileAt(LogPath(entry).c_str(), length)) log_ = std::fopen(LogPath(entry).c_str(), "rb+");
  if (log_) return true;
  Close();
  if (reason) *reason = "cannot cut the damaged end off " + LogPath(entry) + "; no analysis cache";
  return false;
}

bool AnalysisCache::Append(const SlotRecordData& record, std::string* reason) {
  if (!log_) return true;
  const std::vector<uint8_t> bytes = EncodeSlotRecord(record);
  // The seek to the end is needed for position and also because C streams require one between
  // reading and writing. The flush brings write errors out here.
  if (storage::DvrFileSeek(log_, 0, 2) != 0 || std::fwrite(bytes.data(), 1, bytes.size(), log_) != bytes.size() ||
      std::fflush(log_) != 0) {
    // A failed write may leave half a record; caching stops, and a later Open that finds this log
    // cuts that tail off.
    Close();
    if (reason) *reason = "cannot write the analysis log of " + sourcePath_ + "; caching stopped";
    return false;
  }
  // The next ReadNext therefore starts again from the first record.
  Rewind();
  return true;
}

AnalysisCache::ReadResult AnalysisCache::ReadNext(SlotRecordData* record, std::string* reason) {
  if (!log_) return kNoLog;
  uint8_t head[kSlotHeaderBytes];
  const size_t got = storage::DvrFileRead(head, sizeof head, log_);
  if (got != sizeof head) {
    // Reading nothing is the normal end and leaves reason untouched. Damage also returns kEnd, so
    // only reason tells the two apart.
    if (got != 0 && reason) *reason = "truncated slot header";
    return kEnd;
  }
  SlotHeader header;
  if (!DecodeSlotHeader(head, &header, reason)) return kEnd;
  std::vector<uint8_t> body(size_t(header.bytes));
  if (storage::DvrFileRead(body.data(), body.size(), log_) != body.size()) {
    if (reason) *reason = "truncated record of slot " + std::to_string(header.slot);
    return kEnd;
  }
  // Decoding goes into a local, so the caller's record changes only when kLoaded is returned.
  SlotRecordData decoded;
  if (!DecodeSlotBody(header, body.data(), &decoded, reason)) return kEnd;
  *record = std::move(decoded);
  return kLoaded;
}

void AnalysisCache::Rewind() {
  if (log_) storage::DvrFileSeek(log_, 0, 0);
}

}  // namespace stabilizer
