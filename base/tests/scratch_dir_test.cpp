// The scratch folder every test relies on: folders are distinct, carry the
// test's name and go with everything in them; build-machine paths are named
// the way the program opens them.
#include "base/testing/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/testing/file_bytes.h"

namespace base::testing {
namespace {

namespace fs = std::filesystem;

TEST(ScratchDir, FoldersAreDistinctNamedAfterTheTestAndRemovedWithTheirContents) {
  std::string first, second;
  {
    ScratchDir a, b;
    first = a.Path();
    second = b.Path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_NE(first.find("ScratchDir.FoldersAreDistinct"), std::string::npos) << first;
    fs::create_directories(a.Path("nested/deeper"));
    ASSERT_TRUE(WriteFileBytes(a.Path("nested/deeper/file.bin"), std::string("abc")));
    ASSERT_TRUE(WriteFileBytes(a.Path("top.bin"), std::string()));
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(ScratchDir, TagsAreMadeSafeForFileNames) {
  ScratchDir dir("Suite/Param:1 *?");
  EXPECT_TRUE(fs::is_directory(dir.Path()));
  EXPECT_EQ(fs::path(dir.Path()).filename().string().rfind("Suite_Param_1___-", 0), 0u) << dir.Path();
}

TEST(ProgramPath, NamesBuildMachineFilesAsTheProgramOpensThem) {
#ifdef _WIN32
  EXPECT_EQ(ProgramPath("/work/build/x.img"), "Z:\\work\\build\\x.img");
  EXPECT_EQ(ProgramPath("C:/windows"), "C:\\windows");
#else
  EXPECT_EQ(ProgramPath("/work/build/x.img"), "/work/build/x.img");
#endif
}

}  // namespace
}  // namespace base::testing
