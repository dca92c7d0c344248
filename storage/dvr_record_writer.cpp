// The writing side of CDvrRecordFile: hourly record files appended key-frame
// group by group, the key records indexed in the .idx beside them, a damaged
// tail repaired before anything is appended, and a failed write leaving both
// files at their last complete record.
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/endian.h"
#include "storage/dvr_file_io.h"
#include "storage/dvr_record_file.h"

namespace storage {

namespace {

constexpr size_t kWriteBufferBytes = 512 * 1024;

std::mutex g_logMutex;
std::string g_logPath;

std::string Reason(const char* what, const std::string& path) {
  std::string text = std::string(what) + " " + path;
  if (errno != 0) text += std::string(" (") + std::strerror(errno) + ")";
  return text;
}

// Records go out in large blocks.
FILE* OpenForWriting(const std::string& path, const char* mode) {
  FILE* f = std::fopen(path.c_str(), mode);
  if (f) std::setvbuf(f, nullptr, _IOFBF, kWriteBufferBytes);
  return f;
}

bool WriteAll(const void* data, size_t size, FILE* file) { return DvrFileWrite(data, size, file) == size; }

// Keeps the leading .idx entries that carry the magic and lie before `limit`
// (the start of the file's last valid record, inclusive); a partial entry at
// the end goes too.
void TrimIndexFile(const std::string& idxPath, int64_t limit) {
  const int64_t size = PathFileSize(idxPath.c_str());
  if (size <= 0) return;
  FILE* file = std::fopen(idxPath.c_str(), "rb");
  if (!file) return;
  int64_t keep = 0;
  uint8_t bytes[kDvrIndexEntrySize];
  while (DvrFileRead(bytes, sizeof bytes, file) == sizeof bytes) {
    DvrIndexEntry entry;
    ParseDvrIndexEntry(bytes, entry);
    if (!entry.HasMagic() || int64_t(entry.position) > limit) break;
    keep += int64_t(kDvrIndexEntrySize);
  }
  std::fclose(file);
  if (keep < size) TruncateFileAt(idxPath.c_str(), keep);
}

}  // namespace

void CDvrRecordFile::SetTextLogPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_logPath = path;
}

void CDvrRecordFile::LogText(const FrameInfo& frame) {
  // The text may fill all 64 bytes without a terminator.
  const size_t n = strnlen(frame.text, kFrameInfoTextSize);
  if (n == 0) return;
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (g_logPath.empty()) return;
  FILE* log = std::fopen(g_logPath.c_str(), "a");
  if (!log) return;
  const SystemTime t = FileTimeToSystemTime(frame.time);
  std::fprintf(log, "%04d/%02d/%02d %02d:%02d:%02d:%03d %.*s\n", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
               t.wSecond, t.wMilliseconds, int(n), frame.text);
  std::fclose(log);
}

void CDvrRecordFile::MakePath(const std::string& root, int channel, const FileTime& time) {
  const SystemTime t = FileTimeToSystemTime(time);
  writerRoot_ = root;
  year_ = t.wYear;
  month_ = t.wMonth;
  day_ = t.wDay;
  hour_ = t.wHour;
  folder_ = BuildDvrFolder(root, channel, year_, month_, day_);
  dvrPath_ = BuildDvrFilePath(root, channel, year_, month_, day_, hour_);
  idxPath_ = MakeIndexPath(dvrPath_);
}

bool CDvrRecordFile::IsNewHourFrame(const FrameInfo& frame) const {
  const SystemTime t = FileTimeToSystemTime(frame.time);
  return t.wYear != year_ || t.wMonth != month_ || t.wDay != day_ || t.wHour != hour_;
}

bool CDvrRecordFile::OpenForHour(const std::string& root, int channel, const FileTime& time) {
  Close(false);
  errno = 0;
  MakePath(root, channel & 0xFFFF, time);
  groupBytes_ = 0;
  previousGroupBytes_ = 0;
  indexWritten_ = 0;
  if (!PathExists(dvrPath_.c_str())) {
    if (!MakeDirectoryPath(folder_.c_str())) {
      writeError_ = Reason("Cannot create the folder", folder_);
      return false;
    }
    dvr_ = OpenForWriting(dvrPath_, "wb");
    idx_ = dvr_ ? std::fopen(idxPath_.c_str(), "wb") : nullptr;
  } else {
    dvr_ = std::fopen(dvrPath_.c_str(), "rb");
    if (!dvr_) {
      writeError_ = Reason("Cannot open", dvrPath_);
      return false;
    }
    DvrRecordHeader last;
    uint8_t bytes[kDvrRecordHeaderSize];
    const bool ok = CheckTail(true) && DvrFileRead(bytes, sizeof bytes, dvr_) == sizeof bytes;
    if (ok) {
      ParseDvrRecordHeader(bytes, last);
      // Bytes of the last group so far: a key record starts it, any other
      // record lies backLink bytes behind its key record.
      groupBytes_ = last.frame.frameType == kFrameTypeKeyVideo ? last.recordSize : last.recordSize + last.backLink;
    }
    DvrFileClose(dvr_);
    dvr_ = nullptr;
    if (!ok) {
      // Appending behind bytes that are not records would hide every record
      // written now from the readers; the file is left as it is.
      writeError_ = "The file (" + dvrPath_ + ") is damaged and cannot be appended to";
      return false;
    }
    const int64_t idxBytes = PathFileSize(idxPath_.c_str());
    indexWritten_ = idxBytes > 0 ? uint32_t(idxBytes / int64_t(kDvrIndexEntrySize)) : 0;
    dvr_ = OpenForWriting(dvrPath_, "ab");
    idx_ = dvr_ ? std::fopen(idxPath_.c_str(), "ab") : nullptr;
    // An append stream may report position 0 until it is written; the index
    // needs the true offsets.
    if (dvr_) std::fseek(dvr_, 0, SEEK_END);
    if (idx_) std::fseek(idx_, 0, SEEK_END);
  }
  // The position is kept by the writer rather than asked of the stream for
  // every record.
  if (dvr_) writePos_ = DvrFileGetPos(dvr_);
  if (!dvr_ || !idx_ || writePos_ < 0) {
    writeError_ = Reason("Cannot open for writing", dvr_ ? idxPath_ : dvrPath_);
    DvrFileClose(dvr_);
    DvrFileClose(idx_);
    dvr_ = idx_ = nullptr;
    return false;
  }
  writing_ = true;
  eof_ = false;
  return true;
}

bool CDvrRecordFile::CheckTail(bool mayRebuild) {
  if (!dvr_) return false;
  LoadIndex();
  const int64_t size = DvrFileSize(dvr_);
  uint8_t tail[4];
  if (size >= int64_t(kDvrRecordHeaderSize + kDvrTrailerSize) && DvrFileSeek(dvr_, -4, 2) == 0 &&
      DvrFileRead(tail, 4, dvr_) == 4) {
    const uint32_t s = base::LoadLe32(tail);
    DvrRecordHeader h;
    if (s > 0 && s < limits_.tailBound && int64_t(s) <= size && DvrFileSeek(dvr_, -int64_t(s), 2) == 0 &&
        ValidateDvrRecord(dvr_, &h) && h.recordSize == s && h.recordSize == DvrRecordSize(h.frame.length) &&
        DvrFileSeek(dvr_, -int64_t(s), 2) == 0) {
      TrimIndexFile(idxPath_, size - int64_t(s));
      LoadIndex();
      return DvrFileSeek(dvr_, -int64_t(s), 2) == 0;
    }
  }
  if (mayRebuild && RebuildIndex()) return CheckTail(false);
  return false;
}

bool CDvrRecordFile::RebuildIndex() {
  struct Busy {
    std::atomic<bool>& flag;
    explicit Busy(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(busy_);
  if (!dvr_) return false;

  // The last index entry that leads to a valid record; without one, the
  // file's first record.
  const bool realIndex = LoadIndex();
  std::vector<DvrIndexEntry> kept;
  int64_t start = -1;
  if (realIndex) {
    for (size_t i = indexCount_; i-- > 0;) {
      if (!SeekTo(index_[i].position) || !ValidateDvrRecord(dvr_, nullptr)) continue;
      kept.assign(index_.begin(), index_.begin() + long(i) + 1);
      start = index_[i].position;
      break;
    }
  }
  if (start < 0) {
    if (!SeekTo(0) || !ValidateDvrRecord(dvr_, nullptr)) return false;
    start = 0;
  }

  // Every valid record from there on; key records after the kept entry get
  // an entry of their own.
  std::vector<DvrIndexEntry> added;
  int64_t stop = start;
  if (!SeekTo(start)) return false;
  for (;;) {
    const int64_t at = DvrFileGetPos(dvr_);
    DvrRecordHeader h;
    if (at < 0 || !ValidateDvrRecord(dvr_, &h) || h.recordSize != DvrRecordSize(h.frame.length)) break;
    stop = DvrFileGetPos(dvr_);
    if (h.frame.frameType == kFrameTypeKeyVideo && (kept.empty() || at != start)) {
      DvrIndexEntry e;
      e.position = uint32_t(at);
      e.time = h.frame.time;
      e.extra32 = h.frame.extra32;
      e.extra16 = h.frame.extra16;
      added.push_back(e);
    }
  }

  DvrFileClose(idx_);
  idx_ = nullptr;
  DvrFileClose(dvr_);
  dvr_ = nullptr;
  bool ok = true;
  if (FILE* idx = std::fopen(idxPath_.c_str(), "wb")) {
    uint8_t bytes[kDvrIndexEntrySize];
    for (const auto* list : {&kept, &added})
      for (const DvrIndexEntry& e : *list) {
        SerializeDvrIndexEntry(e, bytes);
        ok = WriteAll(bytes, sizeof bytes, idx) && ok;
      }
    ok = std::fclose(idx) == 0 && ok;
  } else {
    ok = false;
  }
  if (stop > 0) ok = TruncateFileAt(dvrPath_.c_str(), stop) && ok;
  LoadIndex();
  dvr_ = std::fopen(dvrPath_.c_str(), "rb");
  return ok && dvr_ != nullptr;
}

bool CDvrRecordFile::Close(bool /*deferred*/) {
  bool ok = true;
  if (dvr_ && std::fclose(dvr_) != 0) ok = false;
  if (idx_ && std::fclose(idx_) != 0) ok = false;
  dvr_ = nullptr;
  idx_ = nullptr;
  eof_ = false;
  if (!ok && writing_) {
    writeError_ = Reason("Cannot finish writing", dvrPath_);
    RepairClosedFile();
  }
  writing_ = false;
  return ok;
}

bool CDvrRecordFile::RepairClosedFile() {
  dvr_ = std::fopen(dvrPath_.c_str(), "rb");
  const bool ok = CheckTail(true);
  DvrFileClose(dvr_);
  dvr_ = nullptr;
  return ok;
}

bool CDvrRecordFile::FailWrite(const std::string& reason, int64_t recordStart) {
  writeError_ = reason;
  DvrFileClose(dvr_);
  DvrFileClose(idx_);
  dvr_ = nullptr;
  idx_ = nullptr;
  writing_ = false;
  // The record that did not fit goes; whatever else did not reach the disk
  // is cut by the tail check.
  if (recordStart >= 0) TruncateFileAt(dvrPath_.c_str(), recordStart);
  RepairClosedFile();
  return false;
}

int CDvrRecordFile::WriteRecord(const std::string& root, const FrameInfo* frame, uint32_t groupBytes) {
  if (!frame || frame->length == 0 || frame->data == nullptr) return kNotWritten;
  const bool key = frame->frameType == kFrameTypeKeyVideo;
  errno = 0;
  if (!dvr_ || !writing_) {
    if (!key) return kNotWritten;
    if (!OpenForHour(root, int(frame->channel & 0xFFFF), frame->time)) return kWriteFailed;
  } else if (key && IsNewHourFrame(*frame)) {
    if (!Close(true)) return kWriteFailed;
    if (!OpenForHour(root, int(frame->channel & 0xFFFF), frame->time)) return kWriteFailed;
  }
  if (key) {
    previousGroupBytes_ = groupBytes_;
    groupBytes_ = 0;
  }
  if (frame->length > 0xFFFFFFFFu - (kDvrRecordHeaderSize + kDvrTrailerSize)) return kNotWritten;

  DvrRecordHeader header;
  header.recordSize = DvrRecordSize(frame->length);
  header.codecTag = frame->codecTag;
  if (groupBytes != 0) {
    header.backLink = groupBytes_ != 0 ? groupBytes_ : previousGroupBytes_;
    header.forwardLink = groupBytes > groupBytes_ ? groupBytes - groupBytes_ : 0;
  }
  header.frame = *frame;
  header.frame.capacity = 0;  // describes a buffer of this process only
  uint8_t bytes[kDvrRecordHeaderSize];
  SerializeDvrRecordHeader(header, bytes);
  uint8_t trailer[4];
  base::StoreLe32(trailer, header.recordSize);

  const int64_t start = writePos_;
  if (!WriteAll(bytes, sizeof bytes, dvr_) || !WriteAll(frame->data, frame->length, dvr_) ||
      !WriteAll(trailer, sizeof trailer, dvr_)) {
    FailWrite(Reason("Cannot write", dvrPath_), start);
    return kWriteFailed;
  }
  // The key record is indexed once it is in the file.
  if (key && idx_ && indexWritten_ < limits_.indexCapacity) {
    DvrIndexEntry entry;
    entry.position = uint32_t(start);
    entry.time = frame->time;
    uint8_t e[kDvrIndexEntrySize];
    SerializeDvrIndexEntry(entry, e);
    if (!WriteAll(e, sizeof e, idx_)) {
      FailWrite(Reason("Cannot write", idxPath_), start + int64_t(header.recordSize));
      return kWriteFailed;
    }
    ++indexWritten_;
  }
  writePos_ = start + int64_t(header.recordSize);
  groupBytes_ += header.recordSize;
  LogText(*frame);
  return kWritten;
}

}  // namespace storage
