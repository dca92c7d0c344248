/*
 * Wraps a C stream with 64-bit seeking; on a closed file the operations fail, except Close, which
 * then succeeds.
 */
#include "enhancer/file64.h"

namespace enhancer {

// Qualified because a destructor cannot reach a derived class's Close, whose part is already gone.
CFile64::~CFile64() { CFile64::Close(); }

bool CFile64::Create(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "w+b");
  return file_ != nullptr;
}

bool CFile64::Seek(int64_t position) {
  if (file_ == nullptr || position < 0) return false;
#ifdef _WIN32
  return _fseeki64(file_, position, SEEK_SET) == 0;
#else
  return fseeko(file_, off_t(position), SEEK_SET) == 0;
#endif
}

bool CFile64::Write(const void* data, size_t size) {
  if (file_ == nullptr) return false;
  return size == 0 || std::fwrite(data, 1, size, file_) == size;
}

bool CFile64::Read(void* data, size_t size) {
  if (file_ == nullptr) return false;
  return size == 0 || std::fread(data, 1, size, file_) == size;
}

bool CFile64::Close() {
  if (file_ == nullptr) return true;
  const bool flushed = std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  // Cleared even after a failure, since fclose ends the stream either way and must not run twice.
  file_ = nullptr;
  return flushed && closed;
}

}  // namespace enhancer
