/*
 * Reads a .dvr file forwards, backwards and by time. Opening checks the first record, loads the
 * index and locates the last record. A successful read leaves the stream just past a record, with
 * current_ and currentTime_ describing it. Key-frame moves depend on that pairing: they compute
 * targets from the stream position and the links in current_, and use the index when links are
 * missing. Once eof_ is set, forward reads are refused until a move such as ReadFirstRecord or
 * SeekToTime clears it.
 */
#include "storage/dvr_record_file.h"

#include <sys/stat.h>

#include "base/endian.h"
#include "storage/dvr_file_io.h"

namespace storage {

namespace {

bool ReadHeader(FILE* file, DvrRecordHeader& header) {
  uint8_t bytes[kDvrRecordHeaderSize];
  if (DvrFileRead(bytes, sizeof bytes, file) != sizeof bytes) return false;
  ParseDvrRecordHeader(bytes, header);
  return true;
}

}  // namespace

CDvrRecordFile::CDvrRecordFile(const DvrFileLimits& limits) : limits_(limits) {}

CDvrRecordFile::~CDvrRecordFile() { Close(); }

void CDvrRecordFile::SetPath(const std::string& path) {
  dvrPath_ = path;
  folder_ = FolderOfPath(path);
}

void CDvrRecordFile::Close() {
  eof_ = false;
  DvrFileClose(dvr_);
  DvrFileClose(idx_);
  // Nulling the pointers makes a second Close harmless, as when a derived destructor calls it
  // before this class's own.
  dvr_ = nullptr;
  idx_ = nullptr;
}

bool CDvrRecordFile::SeekTo(int64_t position) { return DvrFileSeek(dvr_, position, 0) == 0; }

bool CDvrRecordFile::Rewind() { return dvr_ != nullptr && SeekTo(0); }

bool CDvrRecordFile::Open(const std::string& path) {
  busy_ = true;
  eof_ = false;
  DvrFileClose(dvr_);
  dvr_ = nullptr;
  readGuard_ = false;
  SetPath(path);
  idxPath_ = MakeIndexPath(path);
  bool ok = false;
  dvr_ = std::fopen(path.c_str(), "rb");
  if (dvr_) {
    DvrRecordHeader first, last;
    ok = ReadHeader(dvr_, first) && first.HasMagic();
    if (ok) {
      firstTime_ = first.frame.time;
      // FindLastRecord leaves the stream at the start of the last record, which is why its header
      // can be read directly.
      ok = FindLastRecord() && ReadHeader(dvr_, last) && last.HasMagic();
    }
    if (ok) {
      lastTime_ = last.frame.time;
      // Back to the start, so the first ReadNextRecord returns the first record.
      ok = Rewind();
    }
  }
  if (!ok) Close();
  busy_ = false;
  return ok;
}

bool CDvrRecordFile::LoadIndex() {
  DvrFileClose(idx_);
  idx_ = nullptr;
  index_.clear();
  indexCount_ = 0;
  FILE* file = std::fopen(idxPath_.c_str(), "rb");
  if (file) {
    uint8_t bytes[kDvrIndexEntrySize];
    while (DvrFileRead(bytes, sizeof bytes, file) == sizeof bytes) {
      DvrIndexEntry entry;
      ParseDvrIndexEntry(bytes, entry);
      // Entries after a damaged one are not used, even if they look whole.
      if (!entry.HasMagic()) break;
      if (index_.size() < limits_.indexCapacity) index_.push_back(entry);  // the rest is read past
    }
    DvrFileClose(file);
  }
  indexCount_ = uint32_t(index_.size());
  if (index_.empty()) {
    // Keeps index_[indexCount_ - 1] valid, and lets FindLastRecord still try the record at
    // position 0 when there is no index.
    index_.push_back(DvrIndexEntry());  // one dummy entry: position 0, time 0
    indexCount_ = 1;
    return false;
  }
  return true;
}

// Walks one record from the current position, skipping the payload and comparing the trailer with
// the header's size. On success the stream stands past the record, so a caller that wants to read
// it must seek back.
bool CDvrRecordFile::ValidateDvrRecord(FILE* file, DvrRecordHeader* header) {
  DvrRecordHeader scratch;
  DvrRecordHeader& h = header ? *header : scratch;
  if (!ReadHeader(file, h) || !h.HasMagic()) return false;
  if (DvrFileSeek(file, int64_t(h.frame.length), 1) != 0) return false;
  uint8_t trailer[4];
  if (DvrFileRead(trailer, 4, file) != 4) return false;
  return base::LoadLe32(trailer) == h.recordSize;
}

bool CDvrRecordFile::FindLastRecord() {
  LoadIndex();
  uint8_t tail[4];
  if (DvrFileSeek(dvr_, -4, 2) == 0 && DvrFileRead(tail, 4, dvr_) == 4) {
    // The file's last four bytes are the last record's size: 1144 means it starts 1144 bytes
    // before the end. The bound rejects absurd sizes, and the second seek undoes the 140 bytes
    // that ReadHeader consumed.
    const uint32_t a = base::LoadLe32(tail);
    DvrRecordHeader h;
    if (a > 0 && a < limits_.tailBound && DvrFileSeek(dvr_, -int64_t(a), 2) == 0 && ReadHeader(dvr_, h) &&
        h.HasMagic() && DvrFileSeek(dvr_, -int64_t(a), 2) == 0)
      return true;
  }
  // A damaged tail: the last key record that validates is the last record.
  for (size_t i = indexCount_; i-- > 0;) {
    if (!SeekTo(index_[i].position)) continue;
    if (ValidateDvrRecord(dvr_, nullptr) && SeekTo(index_[i].position)) {
      // Drops the entries behind the record found, so later searches by time do not lead into the
      // damaged part.
      index_.resize(i + 1);
      indexCount_ = uint32_t(i + 1);
      return true;
    }
  }
  return false;
}

bool CDvrRecordFile::ReadNextRecord(FrameInfo* info, bool withPayload) {
  // A call that overlaps another returns false instead of waiting. The exchange comes last, so a
  // call refused by the earlier tests does not leave the guard set.
  if (!dvr_ || eof_ || !info || readGuard_.exchange(true)) return false;
  struct Release {
    std::atomic<bool>& flag;
    // Clears the guard on every return below.
    ~Release() { flag = false; }
  } release{readGuard_};

  uint8_t bytes[kDvrRecordHeaderSize];
  const size_t got = DvrFileRead(bytes, sizeof bytes, dvr_);
  if (got != sizeof bytes) {
    // Only a real end of file sets eof_; a read error just fails this call.
    if (std::feof(dvr_)) eof_ = true;
    return false;
  }
  ParseDvrRecordHeader(bytes, current_);
  if (!current_.HasMagic()) return false;
  const uint32_t b = current_.frame.length;
  // The caller must set capacity even when it wants no payload, since a frame larger than it is
  // refused here.
  if (b == 0 || b > info->capacity) return false;
  FrameInfo copy = current_.frame;
  copy.data = nullptr;
  CopyFrameInfo(copy, *info, false);
  currentTime_ = current_.frame.time;
  // Skips the payload and its 4-byte trailer, so the stream still ends at the next record; the
  // trailer is not compared on this path.
  if (!withPayload || info->data == nullptr) return DvrFileSeek(dvr_, int64_t(b) + 4, 1) == 0;
  if (DvrFileRead(info->data, b, dvr_) != b) {
    if (std::feof(dvr_)) eof_ = true;
    return false;
  }
  uint8_t trailer[4];
  if (DvrFileRead(trailer, 4, dvr_) != 4) {
    if (std::feof(dvr_)) eof_ = true;
    return false;
  }
  // A mismatch returns false although info has already been filled.
  return base::LoadLe32(trailer) == current_.recordSize;
}

bool CDvrRecordFile::ReadFirstRecord(FrameInfo* info) {
  eof_ = false;
  currentTime_ = firstTime_;
  if (!Rewind()) return false;
  return ReadNextRecord(info, true);
}

bool CDvrRecordFile::ReadLastRecord(FrameInfo* info) {
  eof_ = false;
  currentTime_ = lastTime_;
  if (!dvr_ || !FindLastRecord() || !ReadNextRecord(info, true)) return false;
  // Taken before the step back below, so lastTime_ is the time of the last record and not of its
  // key frame.
  lastTime_ = currentTime_;
  // A frame that is not a key frame is replaced by the key frame before it, so info ends up with a
  // key frame on success.
  if (info->frameType != kFrameTypeKeyVideo) return ReadPrevKeyFrame(info, true);
  return true;
}

bool CDvrRecordFile::ReadPrevKeyFrame(FrameInfo* info, bool withPayload) {
  eof_ = false;
  if (!dvr_ || !info) return false;
  // This is the end of the current record. With here 9000, record size 1000 and back link 3000,
  // the record starts at 8000 and the target is 5000.
  const int64_t here = DvrFileGetPos(dvr_);
  const uint32_t back = current_.backLink;
  if (back != 0) {
    // Back to the start of this group's key record (or the previous group's
    // for a key record); a link that does not lead backwards is damage.
    const int64_t target = here - int64_t(current_.recordSize) - int64_t(back);
    if (here < 0 || target < 0 || !SeekTo(target)) {
      // When no earlier key record can be reached, info gets the first record and the result is
      // false.
      ReadFirstRecord(info);
      return false;
    }
  } else if (current_.forwardLink != 0) {
    // A forward link without a back link is what WriteRecord gives the first key record, so there
    // is nothing earlier to go to.
    ReadFirstRecord(info);
    return false;
  } else {
    // The loop runs to the end and keeps the last entry earlier than the current time; SIZE_MAX
    // means none was found.
    size_t found = SIZE_MAX;
    for (size_t i = 0; i < indexCount_; ++i)
      if (index_[i].time < currentTime_) found = i;
    if (found == SIZE_MAX || !SeekTo(index_[found].position)) {
      ReadFirstRecord(info);
      return false;
    }
  }
  return ReadNextRecord(info, withPayload) && info->frameType == kFrameTypeKeyVideo;
}

bool CDvrRecordFile::ReadNextKeyFrame(FrameInfo* info, bool withPayload) {
  if (!dvr_ || eof_ || !info) return false;
  const int64_t here = DvrFileGetPos(dvr_);
  const uint32_t forward = current_.forwardLink;
  bool moved = false;
  // A forward link shorter than the record it starts from does not lead
  // forward; the index is used instead.
  if (forward != 0 && forward >= current_.recordSize && here >= 0) {
    // Links count from the record's start but the stream is at its end: 9000 + 5000 - 1000 gives
    // 13000.
    moved = SeekTo(here + int64_t(forward) - int64_t(current_.recordSize));
  } else {
    size_t found = SIZE_MAX;
    for (size_t i = 0; i < indexCount_; ++i)
      if (currentTime_ < index_[i].time) {
        found = i;
        break;
      }
    if (found == SIZE_MAX) {
      // ReadLastRecord clears eof_, so the flag must be set after it; the caller is left with the
      // last key frame and further forward reads stop.
      ReadLastRecord(info);
      eof_ = true;
      return false;
    }
    moved = SeekTo(index_[found].position);
  }
  if (!moved || !ReadNextRecord(info, withPayload)) {
    ReadLastRecord(info);
    eof_ = true;
    return false;
  }
  return info->frameType == kFrameTypeKeyVideo;
}

bool CDvrRecordFile::SeekToTime(const FileTime& t, FrameInfo* info) {
  if (!info) return false;
  // Already on the wanted key frame, so info is kept and the file is not read.
  if (currentTime_ == t && info->time == t && info->frameType == kFrameTypeKeyVideo) return true;
  if (!dvr_ || indexCount_ == 0 || indexCount_ > limits_.indexCapacity) return false;
  eof_ = false;
  for (size_t i = 0; i < indexCount_; ++i) {
    // Picks the first key frame at or after t: with entries at 10, 20 and 30, a t of 15 leads to
    // 20.
    if (index_[i].time < t) continue;
    if (SeekTo(index_[i].position) && ReadNextRecord(info, true)) return true;
    break;
  }
  // Reached when t lies after every entry, or when the chosen record could not be read; the last
  // indexed key frame is used.
  return SeekTo(index_[indexCount_ - 1].position) && ReadNextRecord(info, true);
}

// Looks for the .dvr alone, using the platform's separator; a missing .idx makes no difference
// here.
bool CDvrRecordFile::FileExists(const std::string& root, int channel, int year, int month, int day, int hour) {
  const std::string path = BuildDvrFilePath(root, channel, year, month, day, hour);
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace storage
