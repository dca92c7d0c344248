// Shared helpers of the disk tests: generated images registered as drives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/disk_image_builder.h"
#include "storage/physical_disk.h"

namespace storage {

// Gives the disk tests their images: names resolve into the suite's scratch folder, a built image
// lands there and, except on Windows, is bound to a drive number, and its bytes can be read back
// and cut into 512-byte sectors.
inline std::string ScratchPath(const std::string& name) { return std::string(SUITE_TEST_SCRATCH) + "/" + name; }

inline std::vector<uint8_t> ReadFileBytes(const std::string& path, uint64_t limit = UINT64_MAX) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char buf[65536];
  // Whole chunks are appended, so the result can overshoot limit by almost 64 KiB until the resize
  // below; a file that cannot be opened gives an empty vector.
  while (in && bytes.size() < limit) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  if (bytes.size() > limit) bytes.resize(size_t(limit));
  return bytes;
}

// The sector must lie wholly inside the image: sector 2 copies bytes 1024 to 1535.
inline std::vector<uint8_t> SectorOf(const std::vector<uint8_t>& image, uint64_t sector) {
  return std::vector<uint8_t>(image.begin() + long(sector * 512), image.begin() + long(sector * 512 + 512));
}

// Builds the image and registers it as drive `drive` (native build).
inline fixtures::BuiltDisk MakeDrive(int drive, const fixtures::DiskSpec& spec, const std::string& name) {
  const std::string path = ScratchPath(name);
  fixtures::BuiltDisk disk = fixtures::BuildDiskImage(spec, path);
#ifndef _WIN32
  SetDriveImagePath(drive, path);
#else
  (void)drive;
#endif
  return disk;
}

}  // namespace storage
