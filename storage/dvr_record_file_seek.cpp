// The enhancer's and the stabiliser's additions to CDvrRecordFile: open with
// the tail check, duration and position in milliseconds, seeking by
// milliseconds.
#include <climits>

#include "storage/dvr_record_file.h"

namespace storage {

namespace {

// Milliseconds from `from` to `to`: 0 when `to` is the earlier time, at most INT_MAX.
int ClampedMs(FileTime from, FileTime to) {
  const int64_t ms = DiffMs(to, from);
  return ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : int(ms);
}

}  // namespace

bool CDvrRecordFile::CheckTail() { return FindLastRecord(); }

bool CDvrRecordFile::OpenWithTailCheck(const std::string& path) {
  // Open reads the first record, finds the last one through the tail check
  // (the same walk as CheckTail) and rewinds; a failure closes both files.
  return Open(path);
}

int CDvrRecordFile::GetDurationMs() const { return ClampedMs(firstTime_, lastTime_); }

int CDvrRecordFile::GetPositionMs() const { return ClampedMs(firstTime_, currentTime_); }

bool CDvrRecordFile::SeekByMs(int32_t ms, FrameInfo* frame) { return SeekToTime(AddMs(currentTime_, ms), frame); }

}  // namespace storage
