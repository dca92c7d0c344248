// Windows build: raw drives through CreateFile on "\\.\PhysicalDriveN".
#include <windows.h>
#include <winioctl.h>

#include "storage/physical_disk.h"

namespace storage {

namespace {
// The class keeps the handle as an integer so that its header does not need windows.h.
HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
// The largest transfer is 4,194,303 x 512 = 2,147,483,136 bytes.
constexpr uint32_t kMaxTransferSectors = 0x3FFFFF;  // keeps count x 512 inside a DWORD
}  // namespace

bool CPhysicalDisk::OpenNative(const std::string& path, bool writable) {
  Close();
  const DWORD access = writable ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  // Sharing both ways lets the open succeed while other programs hold the drive open for reading
  // or writing. OPEN_EXISTING is required for a device.
  HANDLE h = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // CreateFile reports failure as INVALID_HANDLE_VALUE, not as null.
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  open_ = true;
  writable_ = writable;
  return true;
}

bool CPhysicalDisk::Open(int driveNumber) {
  // A negative number still closes the current drive, so a failed Open never leaves the old one in
  // use.
  if (driveNumber < 0) {
    Close();
    return false;
  }
  return OpenNative(PhysicalDrivePath(driveNumber), access_ == DiskAccess::ReadWrite);
}

bool CPhysicalDisk::OpenReadOnly(int driveNumber) {
  if (driveNumber < 0) {
    Close();
    return false;
  }
  // Passing false directly leaves access_ unchanged, so a later Open uses the object's own mode
  // again.
  return OpenNative(PhysicalDrivePath(driveNumber), false);
}

bool CPhysicalDisk::OpenPath(const std::string& path) { return OpenNative(path, access_ == DiskAccess::ReadWrite); }

void CPhysicalDisk::Close() {
  if (open_) CloseHandle(H(handle_));
  open_ = false;
  writable_ = false;
  handle_ = -1;
}

bool CPhysicalDisk::GetGeometry(DiskGeometry& out) const {
  if (!open_) return false;
  DISK_GEOMETRY g;
  DWORD returned = 0;
  if (!DeviceIoControl(H(handle_), IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, &returned, nullptr))
    return false;
  // The output is filled only after the query succeeded; on failure the caller's values stay as
  // they were.
  out.cylinders = g.Cylinders.QuadPart;
  out.mediaType = uint32_t(g.MediaType);
  out.tracksPerCylinder = g.TracksPerCylinder;
  out.sectorsPerTrack = g.SectorsPerTrack;
  out.bytesPerSector = g.BytesPerSector;
  return true;
}

// Moves the handle's single file pointer, which the following transfer then uses. Seek and
// transfer belong together, so calls on one object must not overlap.
static bool SeekTo(HANDLE h, uint64_t sector) {
  LARGE_INTEGER position;
  position.QuadPart = LONGLONG(sector * CPhysicalDisk::kSectorSize);
  return SetFilePointerEx(h, position, nullptr, FILE_BEGIN) != 0;
}

uint64_t CPhysicalDisk::ReadSectors(uint64_t sector, uint32_t count, void* buffer) {
  // The sector limit keeps the byte offset within the signed 64-bit position that SeekTo passes
  // on.
  if (!open_ || buffer == nullptr || count == 0 || count > kMaxTransferSectors ||
      sector > (uint64_t(INT64_MAX) / kSectorSize))
    return 0;
  if (!SeekTo(H(handle_), sector)) return 0;
  DWORD read = 0;
  if (!ReadFile(H(handle_), buffer, count * kSectorSize, &read, nullptr)) return 0;
  // Can be less than requested at the end of the data, so a caller that needs every sector has to
  // compare the count.
  return read;
}

int64_t CPhysicalDisk::WriteSectors(uint64_t sector, uint32_t count, const void* buffer) {
  if (!open_ || !writable_ || buffer == nullptr || count == 0 || count > kMaxTransferSectors ||
      sector > (uint64_t(INT64_MAX) / kSectorSize))
    return -1;
  if (!SeekTo(H(handle_), sector)) return -1;
  DWORD written = 0;
  if (!WriteFile(H(handle_), buffer, count * kSectorSize, &written, nullptr)) return -1;
  return written;
}

bool ReadDiskRegistryValue(const char* key, const char* valueName, void* data, uint32_t size) {
  if (!key || !valueName || !data) return false;
  const std::string path = std::string("SYSTEM\\CurrentControlSet\\Services\\Disk\\") + key;
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  // Query into a scratch buffer first so a failed or oversized value leaves data untouched.
  std::string scratch(size, '\0');
  DWORD type = 0, bytes = size;
  // On entry bytes is the room in scratch, on success the value's real size. A value that is too
  // large returns an error instead of a cut-off copy.
  const LONG result = RegQueryValueExA(handle, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&scratch[0]), &bytes);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return false;
  // Copies only the bytes the value has; with a shorter value the rest of data keeps its old
  // content.
  memcpy(data, scratch.data(), bytes);
  return true;
}

}  // namespace storage
