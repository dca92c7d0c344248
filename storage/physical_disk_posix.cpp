// Native build: drive N is an image file registered by SetDriveImagePath.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "storage/physical_disk.h"

namespace storage {

namespace {
// Guards the image map; registration and lookup both take it.
std::mutex gImagesLock;
// A function-local static is built on first use, so a drive can be registered even while other
// static objects are still being set up.
std::map<int, std::string>& Images() {
  static std::map<int, std::string> images;
  return images;
}
}  // namespace

void SetDriveImagePath(int driveNumber, const std::string& path) {
  std::lock_guard<std::mutex> lock(gImagesLock);
  if (path.empty())
    Images().erase(driveNumber);
  else
    Images()[driveNumber] = path;
}

// Closing first means a failed open leaves the object closed, not still attached to the previous
// drive.
bool CPhysicalDisk::OpenNative(const std::string& path, bool writable) {
  Close();
  const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  open_ = true;
  writable_ = writable;
  return true;
}

bool CPhysicalDisk::Open(int driveNumber) {
  std::string path;
  {
    // The path is copied under the lock and the file opened after its release, so a slow open does
    // not hold up other drives.
    std::lock_guard<std::mutex> lock(gImagesLock);
    auto it = Images().find(driveNumber);
    if (it != Images().end()) path = it->second;
  }
  if (path.empty()) {
    Close();
    return false;
  }
  return OpenNative(path, access_ == DiskAccess::ReadWrite);
}

// Open derives write access from access_, so the mode is switched for the one call and then
// restored. The handle stays read-only: writable_ is false and WriteSectors returns -1 even in a
// ReadWrite object.
bool CPhysicalDisk::OpenReadOnly(int driveNumber) {
  const DiskAccess saved = access_;
  access_ = DiskAccess::ReadOnly;
  const bool ok = Open(driveNumber);
  access_ = saved;
  return ok;
}

bool CPhysicalDisk::OpenPath(const std::string& path) { return OpenNative(path, access_ == DiskAccess::ReadWrite); }

void CPhysicalDisk::Close() {
  if (open_) ::close(int(handle_));
  open_ = false;
  writable_ = false;
  handle_ = -1;
}

bool CPhysicalDisk::GetGeometry(DiskGeometry&) const { return false; }

// pread may deliver less than asked, so the loop goes on until the total, the end of the file or
// an error. Asking for 4 sectors where 3 remain returns 1,536.
uint64_t CPhysicalDisk::ReadSectors(uint64_t sector, uint32_t count, void* buffer) {
  if (!open_ || buffer == nullptr || count == 0 || sector > (UINT64_MAX / kSectorSize)) return 0;
  const uint64_t total = uint64_t(count) * kSectorSize;
  uint64_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < total) {
    const ssize_t n = ::pread(int(handle_), out + done, size_t(total - done), off_t(sector * kSectorSize + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += uint64_t(n);
  }
  return done;
}

int64_t CPhysicalDisk::WriteSectors(uint64_t sector, uint32_t count, const void* buffer) {
  if (!open_ || !writable_ || buffer == nullptr || count == 0) return -1;
  const uint64_t total = uint64_t(count) * kSectorSize;
  uint64_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < total) {
    const ssize_t n = ::pwrite(int(handle_), in + done, size_t(total - done), off_t(sector * kSectorSize + done));
    if (n < 0 && errno == EINTR) continue;
    // A failure part way gives -1, although earlier pieces may already be in the file.
    if (n <= 0) return -1;
    done += uint64_t(n);
  }
  return int64_t(done);
}

}  // namespace storage
