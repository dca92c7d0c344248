/*
 * Moves whole files between disk and memory with binary C stdio; the vector and string writers
 * both go through the pointer overload.
 */
#include "base/testing/file_bytes.h"

#include <algorithm>
#include <cstdio>

namespace base::testing {

std::vector<uint8_t> ReadFileBytes(const std::string& path, uint64_t limit) {
  std::vector<uint8_t> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t buffer[65536];
  while (bytes.size() < limit) {
    // A limit of 65537 asks for 65536 bytes, then for 1.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit - bytes.size()));
    const size_t got = std::fread(buffer, 1, want, file);
    bytes.insert(bytes.end(), buffer, buffer + got);
    // End of file or a read error; the bytes read so far are still returned.
    if (got < want) break;
  }
  std::fclose(file);
  return bytes;
}

bool WriteFileBytes(const std::string& path, const void* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
  // fclose flushes buffered bytes and can fail doing so, hence it runs first, even after a failed
  // write, and its result counts.
  return std::fclose(file) == 0 && written;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  return WriteFileBytes(path, bytes.data(), bytes.size());
}

bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

}  // namespace base::testing
