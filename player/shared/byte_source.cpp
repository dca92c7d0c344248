/*
 * Gives loaders bounds-checked reads at 64-bit offsets from memory or from a file, whose size is
 * measured once in Open and used for each later check.
 */
#include "player/shared/byte_source.h"

#include <cstring>

namespace player {

namespace {

bool SeekTo(std::FILE* file, uint64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(file, static_cast<long long>(offset), origin) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), origin) == 0;
#endif
}

int64_t Tell(std::FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return ftello(file);
#endif
}

}  // namespace

bool MemoryByteSource::ReadAt(uint64_t offset, void* dest, size_t count) {
  // Testing the offset first keeps the subtraction from wrapping; adding offset and count instead
  // could overflow and let a bad range through.
  if (offset > size_ || count > size_ - offset) return false;
  if (count != 0) std::memcpy(dest, data_ + offset, count);
  return true;
}

FileByteSource::~FileByteSource() {
  if (file_) std::fclose(file_);
}

bool FileByteSource::Open(const std::string& path) {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Stays 0 if a step below fails, so ReadAt then refuses any non-empty read.
  size_ = 0;
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  if (!SeekTo(file_, 0, SEEK_END)) return false;
  const int64_t end = Tell(file_);
  if (end < 0) return false;
  size_ = static_cast<uint64_t>(end);
  return true;
}

bool FileByteSource::ReadAt(uint64_t offset, void* dest, size_t count) {
  if (!file_ || offset > size_ || count > size_ - offset) return false;
  if (!SeekTo(file_, offset, SEEK_SET)) return false;
  return std::fread(dest, 1, count, file_) == count;
}

}  // namespace player
