// Kind-3 stream tables with their per-second records, and the per-second
// index of kinds 1 and 2: a valid header and one directory entry point at
// sector 3, where the input's bytes lie.
#include "storage/fuzz/fuzz_support.h"

namespace storage {

using namespace base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  StreamTable table;
  ParseStreamTable(data + 1, size - 1, 1 + data[0] % 8, table);

  const int kind = 1 + data[0] % 3;
  const uint16_t streams = uint16_t(1 + (data[0] >> 2) % 5);
  std::vector<uint8_t> image(3 * 512, 0);
  image.insert(image.end(), data + 1, data + size);
  image.resize((image.size() + 511) / 512 * 512 + 512, 0);
  uint8_t* s = image.data();
  uint8_t* entry = s + 2 * 512;
  if (kind == 3) {
    std::memcpy(s, "TorvanixFS", 10);
    StoreBe48(s + 24, 2);
    StoreBe16(s + 36, streams);
    StoreBe16(s + 38, 512);
    StoreBe16(s + 40, uint16_t(8 * streams));
    StoreBe32(s + 42, 1);
    StoreBe32(s + 46, 1);
    StoreBe16(entry + 8, uint16_t(data[1]));
    StoreBe48(entry + 10, 3);  // table at 3, per-second records from 4
  } else {
    std::memcpy(s + 2, kind == 1 ? "Dax Morvel" : "Torvanix00", 10);
    StoreBe32(s + 12, 2);
    StoreBe32(s + 16, 3);  // index area: the input
    if (kind == 1) {
      StoreBe16(s + 24, 1);
      StoreBe16(s + 38, 1);
    } else {
      StoreBe32(s + 40, 1);
      StoreBe32(s + 44, 1);
    }
    entry[3] = 1;
    entry[4] = 1;
    StoreBe32(entry + 6, data[1] % 64);  // length; 0 makes the database recount it
    StoreBe32(entry + 10, data[2] % 32);
    entry[15] = uint8_t(data[3] & 0xD0);
  }
  std::memcpy(s + 512, s, 512);
  const std::string path = FuzzPath("tables.img");
  WriteFileBytes(path, image.data(), image.size());
  ExerciseDatabase(path, DiskDatabaseOptions::Backup());
  std::remove(path.c_str());
  return 0;
}

}  // namespace storage
