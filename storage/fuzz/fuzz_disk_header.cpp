// Disk header and directory entries: the input is sector 0 onwards of an
// image. Its first byte picks the kind (the signature is written in) and
// whether the header's positions are pinned to small sectors so that the
// directory bytes of the input are the ones read.
#include "storage/fuzz/fuzz_support.h"

namespace storage {

using namespace base;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  image.resize((std::max<size_t>(image.size(), 1024) + 511) & ~size_t(511), 0);
  const int kind = 1 + data[0] % 3;
  const bool pinned = (data[0] & 0x10) != 0;
  uint8_t* s = image.data();
  if (kind == 3) {
    std::memcpy(s, "TorvanixFS", 10);
    if (pinned) {
      StoreBe48(s + 24, 2);
      StoreBe16(s + 36, uint16_t(1 + data[0] / 32 % 6));
      StoreBe16(s + 38, 512);
      StoreBe16(s + 40, uint16_t(8 * (1 + data[0] / 32 % 6)));
    }
  } else {
    std::memcpy(s + 2, kind == 1 ? "Dax Morvel" : "Torvanix00", 10);
    if (pinned) {
      StoreBe32(s + 12, 2);
      StoreBe32(s + 16, 3);
    }
  }
  std::memcpy(s + 512, s, 512);

  // The parsers on their own.
  DiskHeader12 h12 = ParseDiskHeader12(kind, s);
  DiskHeader3 h3 = ParseDiskHeader3(s);
  (void)h12;
  (void)IsUsableHeader3(h3);
  for (size_t off = 0; off + kEntryBytes <= image.size(); off += kEntryBytes) {
    EventInfo e;
    ParseEntry(image.data() + off, e);
    EventInfoFs fs;
    ParseEntryFs(image.data() + off, fs);
  }

  const std::string path = FuzzPath("header.img");
  WriteFileBytes(path, image.data(), image.size());
  ExerciseDatabase(path, DiskDatabaseOptions::Backup());
  ExerciseDatabase(path, DiskDatabaseOptions::Player());  // repairs write into the scratch image
  std::remove(path.c_str());
  return 0;
}

}  // namespace storage
