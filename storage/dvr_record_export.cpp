// The stabiliser's record writer: a new .dvr/.idx pair written record by
// record, with no hourly roll and no repair of an older file (the export
// starts the pair afresh).
#include <cerrno>
#include <cstring>

#include "base/endian.h"
#include "storage/dvr_file_io.h"
#include "storage/dvr_paths.h"
#include "storage/dvr_record_file.h"

namespace storage {

namespace {

// Reads errno, so callers clear it before the operation; a leftover code would otherwise be
// reported as the cause.
std::string Reason(const char* what, const std::string& path) {
  std::string text = std::string(what) + " " + path;
  if (errno != 0) text += std::string(" (") + std::strerror(errno) + ")";
  return text;
}

// A short count is a failure too, as when the disk fills up midway.
bool WriteAll(const void* data, size_t size, FILE* file) { return DvrFileWrite(data, size, file) == size; }

}  // namespace

// Starts a fresh pair: closes what was open, resets the counters and empties any existing files
// through "wb". If the index cannot be created the record file is closed again, so success means
// both streams are open.
bool CDvrRecordFile::OpenForExport(const std::string& path) {
  Close();
  writeError_.clear();
  dvrPath_ = path;
  idxPath_ = MakeIndexPath(path);
  folder_ = FolderOfPath(path);
  indexWritten_ = 0;
  groupBytes_ = 0;
  previousGroupBytes_ = 0;
  writePos_ = 0;
  errno = 0;
  dvr_ = std::fopen(dvrPath_.c_str(), "wb");
  if (!dvr_) {
    writeError_ = Reason("Cannot create", dvrPath_);
    return false;
  }
  idx_ = std::fopen(idxPath_.c_str(), "wb");
  if (!idx_) {
    writeError_ = Reason("Cannot create", idxPath_);
    DvrFileClose(dvr_);
    dvr_ = nullptr;
    return false;
  }
  writing_ = true;
  return true;
}

bool CDvrRecordFile::WriteRecord(const FrameInfo* frame, uint32_t distance, uint32_t fourcc) {
  if (!dvr_ || !writing_) {
    if (writeError_.empty()) writeError_ = "No record file is open for writing";
    return false;
  }
  if (!frame || frame->length == 0 || frame->data == nullptr) {
    writeError_ = "A record without payload was not written";
    return false;
  }
  // The record size must fit 32 bits with its 144 extra bytes, so the largest payload is
  // 4294967151.
  if (frame->length > 0xFFFFFFFFu - (kDvrRecordHeaderSize + kDvrTrailerSize)) {
    writeError_ = "A record too large for the file was not written";
    return false;
  }
  const bool key = frame->frameType == kFrameTypeKeyVideo;
  if (key) {
    // A key record starts a new group; the finished group's length is kept because it is the
    // distance back to the previous key record.
    previousGroupBytes_ = groupBytes_;
    groupBytes_ = 0;
  }
  DvrRecordHeader header;
  header.recordSize = DvrRecordSize(frame->length);
  header.codecTag = fourcc;
  if (distance != 0) {
    // With distance 5000 and 2000 bytes already in the group, the links are 2000 back and 3000
    // forward. A key record has 0 bytes before it, so it links back over the previous group.
    // Distance 0 leaves both links unknown.
    header.backLink = groupBytes_ != 0 ? groupBytes_ : previousGroupBytes_;
    header.forwardLink = distance > groupBytes_ ? distance - groupBytes_ : 0;
  }
  header.frame = *frame;
  header.frame.codecTag = fourcc;
  header.frame.capacity = 0;
  uint8_t bytes[kDvrRecordHeaderSize];
  SerializeDvrRecordHeader(header, bytes);
  uint8_t trailer[4];
  base::StoreLe32(trailer, header.recordSize);

  errno = 0;
  const int64_t start = writePos_;
  if (!WriteAll(bytes, sizeof bytes, dvr_) || !WriteAll(frame->data, frame->length, dvr_) ||
      !WriteAll(trailer, sizeof trailer, dvr_)) {
    return FailWrite(Reason("Cannot write", dvrPath_), start);
  }
  // Beyond the index capacity, key records still go into the .dvr but get no entry. The entry
  // follows its record, so a failed record write adds none.
  if (key && indexWritten_ < limits_.indexCapacity) {
    DvrIndexEntry entry;
    entry.position = uint32_t(start);
    entry.time = frame->time;
    uint8_t e[kDvrIndexEntrySize];
    SerializeDvrIndexEntry(entry, e);
    if (!WriteAll(e, sizeof e, idx_)) return FailWrite(Reason("Cannot write", idxPath_), start);
    ++indexWritten_;
  }
  // The position and group length advance only after every write succeeded, so they describe
  // complete records.
  writePos_ = start + int64_t(header.recordSize);
  groupBytes_ += header.recordSize;
  return true;
}

}  // namespace storage
