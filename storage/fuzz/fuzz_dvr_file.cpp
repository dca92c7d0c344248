// Record files: the input holds a .idx (length in its first two bytes) and
// a .dvr; both are opened and walked every way the players do.
#include "base/endian.h"
#include "storage/fuzz/fuzz_support.h"
#include "storage/dvr_record_file.h"

namespace storage {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t idxBytes = std::min<size_t>(size - 2, size_t(base::LoadLe16(data)));
  const std::string dvr = FuzzPath("file.dvr");
  const std::string idx = FuzzPath("file.idx");
  WriteFileBytes(idx, data + 2, idxBytes);
  WriteFileBytes(dvr, data + 2 + idxBytes, size - 2 - idxBytes);
  static std::vector<uint8_t> buffer(128000);
  for (const DvrFileLimits& limits : {DvrFileLimits::Player(), DvrFileLimits::Enhancer()}) {
    CDvrRecordFile file(limits);
    FrameInfo info;
    info.data = buffer.data();
    info.capacity = uint32_t(buffer.size());
    if (!file.Open(dvr)) continue;
    for (int i = 0; i < 2000 && file.ReadNextRecord(&info, i % 2 == 0); ++i) {
    }
    file.ReadFirstRecord(&info);
    for (int i = 0; i < 2000 && file.ReadNextKeyFrame(&info, true); ++i) {
    }
    for (int i = 0; i < 2000 && file.ReadPrevKeyFrame(&info, i % 2 == 0); ++i) {
    }
    file.ReadLastRecord(&info);
    const FileTime t = file.FirstTime();
    file.SeekToTime(t, &info);
    file.SeekToTime(AddMs(t, 1500), &info);
    file.Close();
  }
  std::remove(dvr.c_str());
  std::remove(idx.c_str());
  return 0;
}

}  // namespace storage
