// Whole-file reads and writes for tests and benchmarks: the one reader every
// test uses instead of its own loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace base::testing {

// The file's bytes, at most `limit` of them; empty when it cannot be opened.
std::vector<uint8_t> ReadFileBytes(const std::string& path, uint64_t limit = UINT64_MAX);

// Writes `bytes` as the whole file (replacing it); false when it cannot be written.
bool WriteFileBytes(const std::string& path, const void* bytes, size_t size);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteFileBytes(const std::string& path, const std::string& bytes);

bool FileExists(const std::string& path);

}  // namespace base::testing
