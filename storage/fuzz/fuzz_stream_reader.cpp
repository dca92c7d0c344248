// The stream reader on random sector content: a kind-1 disk with one event
// whose seconds (index built from the first input bytes) cover the rest of
// the input, read with and without audio regions, whole and key frames only.
#include "storage/fuzz/fuzz_support.h"

namespace storage {

using namespace base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const size_t dataSectors = (size - 8 + 511) / 512;
  const uint32_t seconds = 1 + data[0] % 8;
  std::vector<uint8_t> image(8 * 512, 0);
  image.insert(image.end(), data + 8, data + size);
  image.resize((8 + dataSectors) * 512, 0);
  uint8_t* s = image.data();
  std::memcpy(s + 2, "Dax Morvel", 10);
  StoreBe32(s + 12, 2);
  StoreBe32(s + 16, 3);
  StoreBe16(s + 24, 1);
  StoreBe16(s + 38, 1);
  std::memcpy(s + 512, s, 512);
  uint8_t* entry = s + 2 * 512;
  entry[3] = 1;
  entry[4] = 1;
  StoreBe32(entry + 6, seconds);
  StoreBe32(entry + 10, 0);
  entry[14] = uint8_t(data[1] & 0xE0);
  entry[15] = uint8_t(data[2] & 0xD0);  // picture format and audio region
  // Second boundaries from the input, clamped to the data sectors.
  uint32_t sector = 8;
  for (uint32_t k = 0; k <= seconds; ++k) {
    StoreBe32(s + 3 * 512 + k * 4, sector);
    sector += data[3 + k % 5] % 64;
    if (sector > 8 + dataSectors) sector = uint32_t(8 + dataSectors);
  }
  const std::string path = FuzzPath("reader.img");
  WriteFileBytes(path, image.data(), image.size());
  ExerciseDatabase(path, DiskDatabaseOptions::Backup());
  std::remove(path.c_str());
  return 0;
}

}  // namespace storage
