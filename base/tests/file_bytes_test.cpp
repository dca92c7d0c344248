// The one file reader and writer of the tests: reads stop at their limit and
// return nothing for a missing file; writes report a folder that is not there.
#include "base/testing/file_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"

namespace base::testing {
namespace {

TEST(FileBytes, ReadsWholeFilesUpToALimit) {
  ScratchDir dir;
  std::vector<uint8_t> bytes(200000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 9));
  const std::string path = dir.Path("data.bin");
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_TRUE(FileExists(path));
  EXPECT_EQ(ReadFileBytes(path), bytes);
  for (uint64_t limit : {uint64_t(0), uint64_t(1), uint64_t(65536), uint64_t(65537), uint64_t(199999)}) {
    EXPECT_EQ(ReadFileBytes(path, limit), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(limit))) << limit;
  }
  EXPECT_TRUE(ReadFileBytes(dir.Path("missing.bin")).empty());
  EXPECT_FALSE(FileExists(dir.Path("missing.bin")));
  EXPECT_FALSE(WriteFileBytes(dir.Path("no/such/folder/x.bin"), bytes));
}

}  // namespace
}  // namespace base::testing
