// Generated recorder disks registered as drives, for the disk tests of the
// native build (the Windows build links real drive names to images instead:
// suite_add_test PHYSICAL_DRIVE).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "storage/physical_disk.h"

namespace storage {

inline std::vector<uint8_t> SectorOf(const std::vector<uint8_t>& image, uint64_t sector) {
  return std::vector<uint8_t>(image.begin() + long(sector * 512), image.begin() + long(sector * 512 + 512));
}

// Builds the image as `name` in the test's scratch folder and registers it as
// drive `drive` (native build).
inline fixtures::BuiltDisk MakeDrive(int drive, const fixtures::DiskLayout& layout,
                                     const base::testing::ScratchDir& scratch, const std::string& name) {
  const std::string path = scratch.Path(name);
  fixtures::BuiltDisk disk = fixtures::BuildDiskImage(layout, path);
#ifndef _WIN32
  SetDriveImagePath(drive, path);
#else
  (void)drive;
#endif
  return disk;
}

}  // namespace storage
