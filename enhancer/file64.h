// CFile64: the program's file with 64-bit positions. Every operation reports
// whether it was done whole, so that a writer on a full disk learns it.
// Tests put their own forms in its place (a disk that fills up, say).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace enhancer {

class CFile64 {
 public:
  CFile64() = default;
  virtual ~CFile64();
  CFile64(const CFile64&) = delete;
  CFile64& operator=(const CFile64&) = delete;

  // Creates (or empties) the file for reading and writing.
  virtual bool Create(const std::string& path);
  virtual bool IsOpen() const { return file_ != nullptr; }
  // Absolute position; false when the move failed.
  virtual bool Seek(int64_t position);
  // True only when every byte was written (or read).
  virtual bool Write(const void* data, size_t size);
  virtual bool Read(void* data, size_t size);
  // Flushes and closes; false when buffered data could not be written.
  virtual bool Close();

 private:
  FILE* file_ = nullptr;
};

}  // namespace enhancer
