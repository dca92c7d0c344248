// The enhancer's open with tail check: the input holds a .idx (length in its
// first two bytes) and a .dvr with any tail; the file is opened with the
// enhancer's and the player's bounds, measured in milliseconds and sought
// both ways.
#include "base/endian.h"
#include "storage/fuzz/fuzz_support.h"
#include "storage/dvr_record_file.h"

namespace storage {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t idxBytes = std::min<size_t>(size - 2, size_t(base::LoadLe16(data)));
  const std::string dvr = FuzzPath("tail.dvr");
  const std::string idx = FuzzPath("tail.idx");
  WriteFileBytes(idx, data + 2, idxBytes);
  WriteFileBytes(dvr, data + 2 + idxBytes, size - 2 - idxBytes);
  static std::vector<uint8_t> buffer(64000);
  for (const DvrFileLimits& limits : {DvrFileLimits::Enhancer(), DvrFileLimits::Player()}) {
    CDvrRecordFile file(limits);
    FrameInfo info;
    info.data = buffer.data();
    info.capacity = uint32_t(buffer.size());
    if (!file.OpenWithTailCheck(dvr)) continue;
    if (file.GetDurationMs() < 0 || file.GetPositionMs() != 0) __builtin_trap();
    file.CheckTail();
    for (int i = 0; i < 64 && file.ReadNextRecord(&info, i % 3 != 0); ++i) {
    }
    if (file.GetPositionMs() < 0) __builtin_trap();
    file.SeekByMs(file.GetDurationMs() / 2, &info);
    file.SeekByMs(-1000, &info);
    file.SeekByMs(INT32_MAX, &info);
    file.SeekByMs(INT32_MIN, &info);
    file.Close();
  }
  std::remove(dvr.c_str());
  std::remove(idx.c_str());
  return 0;
}

}  // namespace storage
