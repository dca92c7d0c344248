// Random-access byte sources for the picture loaders: a file on disk or a
// block of memory. Loaders check every offset against Size() before reading,
// so a header can never make them read past the end of what exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace player {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly `count` bytes at `offset`; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* dest, size_t count) = 0;
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dest, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

class FileByteSource : public ByteSource {
 public:
  FileByteSource() = default;
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  bool Open(const std::string& path);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* dest, size_t count) override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace player
