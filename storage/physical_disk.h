// Raw access to a recorder disk: 512-byte sectors at 64-bit sector numbers.
// Windows build: the physical drive "\\.\PhysicalDriveN" through CreateFile.
// Native build: an image file registered for drive N (SetDriveImagePath), so
// the database and readers above see the same sectors either way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/disk_layout.h"

namespace storage {

enum class DiskAccess {
  ReadWrite,  // player: the repairs of an unclosed event are written to the disk
  ReadOnly,   // backup tool: no sector is ever written
};

struct DiskGeometry {
  int64_t cylinders = 0;
  uint32_t mediaType = 0;
  uint32_t tracksPerCylinder = 0;
  uint32_t sectorsPerTrack = 0;
  uint32_t bytesPerSector = 0;
  uint64_t SizeBytes() const { return uint64_t(cylinders) * tracksPerCylinder * sectorsPerTrack * bytesPerSector; }
};

// "%d GBytes" of the size shifted right by 30.
std::string FormatDriveSize(const DiskGeometry& geometry);

// "\\.\PhysicalDrive" followed by the drive number in decimal (any number of digits).
std::string PhysicalDrivePath(int driveNumber);

#ifndef _WIN32
// Native build: the image file that stands for drive n (empty path: none).
void SetDriveImagePath(int driveNumber, const std::string& path);
#endif

class CPhysicalDisk {
 public:
  static constexpr uint32_t kSectorSize = 512;

  explicit CPhysicalDisk(DiskAccess access = DiskAccess::ReadWrite);
  ~CPhysicalDisk();
  CPhysicalDisk(const CPhysicalDisk&) = delete;
  CPhysicalDisk& operator=(const CPhysicalDisk&) = delete;

  // Closes what is open, then opens drive n in this object's mode.
  bool Open(int driveNumber);
  // Backup-tool form: opens drive n for reading only, whatever the mode.
  bool OpenReadOnly(int driveNumber);
  // Opens a device or image path in this object's mode (tools and tests).
  bool OpenPath(const std::string& path);
  void Close();
  bool IsOpen() const;
  DiskAccess Access() const { return access_; }
  bool CanWrite() const { return open_ && writable_; }

  // Drive geometry; false when no drive is open or the query fails (an image
  // file has none).
  bool GetGeometry(DiskGeometry& out) const;

  // Bytes read (count x 512 when whole); 0 when nothing is open or the read fails.
  uint64_t ReadSectors(uint64_t sector, uint32_t count, void* buffer);
  // True only when all count sectors were read.
  bool ReadSectorsExact(uint64_t sector, uint32_t count, void* buffer);
  // Bytes written; -1 when nothing is open, the disk is read-only or the write fails.
  int64_t WriteSectors(uint64_t sector, uint32_t count, const void* buffer);

  // Kind 1, 2 or 3 from sector 0; 0 when not a recorder disk or nothing is open.
  int ReadDiskSignature();

  static uint32_t DateToSeconds(const uint8_t date[6]);

  // Repairs the directory entry of an unclosed event in place (player only;
  // a read-only disk changes nothing and reports false): length a into
  // entry position L (slot from 0 at the directory sector), end := start +
  // a x 1,001 / 1,000, the header's oldest entry and count moved past the
  // entries whose data the event overwrote, counted from entry c, and the
  // repair marker; header written to sectors 0 and 1. True only when every
  // write succeeded.
  bool RepairEventEntry(uint32_t newLength, uint32_t entryPosition, uint32_t c);

 private:
  bool OpenNative(const std::string& path, bool writable);
  bool WriteAll(uint64_t sector, uint32_t count, const void* buffer);

  DiskAccess access_;
  bool open_ = false;
  bool writable_ = false;
  intptr_t handle_ = -1;
};

#ifdef _WIN32
// Reads value `valueName` of HKLM "SYSTEM\CurrentControlSet\Services\Disk\<key>"
// into data (at most size bytes). False, data untouched, when the key or value
// is missing or does not fit.
bool ReadDiskRegistryValue(const char* key, const char* valueName, void* data, uint32_t size);
#endif

}  // namespace storage
