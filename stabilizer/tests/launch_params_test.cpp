// The stabiliser's command line read in order: the enhancer's own form, paths
// with spaces and with switch letters inside, quotes, numbers that are not
// handles, and paths too long to open.
#include <gtest/gtest.h>

#include "stabilizer/app/launch_params.h"

namespace stabilizer {
namespace {

TEST(LaunchParams, SwitchesAreReadInOrder) {
  struct Case {
    const char* arguments;
    uint32_t owner;
    int branding;
    const char* path;
  } cases[] = {
      {"/h1234 /OEM1 /fC:\\rec\\20090305-07.dvr", 1234, 1, "C:\\rec\\20090305-07.dvr"},
      {"/h66 /OEM0 /fD:\\My Videos\\cam 1\\a.dvr", 66, 0, "D:\\My Videos\\cam 1\\a.dvr"},
      // A path holding the other switches is taken whole, not searched.
      {"/h5 /OEM0 /fD:\\shop/hall/OEM7\\x.dvr", 5, 0, "D:\\shop/hall/OEM7\\x.dvr"},
      {"/h5 /OEM0 /fC:\\a /h9 /OEM1.dvr", 5, 0, "C:\\a /h9 /OEM1.dvr"},
      {"/h5 /OEM2 /f\"C:\\quoted name.dvr\"  ", 5, 1, "C:\\quoted name.dvr"},
      {"/OEM1", 0, 1, ""},
      {"/OEM-3", 0, 0, ""},
      {"", 0, 0, ""},
      {"   ", 0, 0, ""},
      {"/hxyz /OEM1", 0, 1, ""},
      {"/h-77 /OEM1", 0, 1, ""},
      {"/h99999999999 /OEM1", 0, 1, ""},  // beyond 32 bits: no handle
      {"/fC:\\only.dvr", 0, 0, "C:\\only.dvr"},
      {"-x /zz /h12", 12, 0, ""},
      {"\"/h7 /OEM1 /fZ:\\tmp\\a b.dvr\"", 7, 1, "Z:\\tmp\\a b.dvr"},  // the whole line quoted
  };
  for (const Case& c : cases) {
    const LaunchParams p = ParseLaunchParams(c.arguments);
    EXPECT_EQ(p.owner, c.owner) << c.arguments;
    EXPECT_EQ(p.branding, c.branding) << c.arguments;
    EXPECT_EQ(p.path, c.path) << c.arguments;
    EXPECT_FALSE(p.pathTooLong) << c.arguments;
  }
}

TEST(LaunchParams, APathLongerThanTheSystemAllowsIsRefusedNotCut) {
  const std::string longest = "C:\\" + std::string(kMaxLaunchPath - 7, 'a') + ".dvr";
  ASSERT_EQ(longest.size(), kMaxLaunchPath);
  LaunchParams p = ParseLaunchParams("/h1 /OEM0 /f" + longest);
  EXPECT_EQ(p.path, longest);
  EXPECT_FALSE(p.pathTooLong);
  p = ParseLaunchParams("/h1 /OEM0 /f" + longest + "x");
  EXPECT_TRUE(p.path.empty());
  EXPECT_TRUE(p.pathTooLong);
  EXPECT_EQ(p.owner, 1u);
}

TEST(LaunchParams, ExtensionsComeFromTheLastComponent) {
  struct Case {
    const char* path;
    const char* stripped;
    const char* extension;
  } cases[] = {
      {"D:\\my.videos\\a.avi", "D:\\my.videos\\a", "avi"},
      {"D:\\my.videos\\clip", "D:\\my.videos\\clip", ""},
      {"C:\\x\\OUT.DVR", "C:\\x\\OUT", "dvr"},
      {"name.tar.AVI", "name.tar", "avi"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
    EXPECT_EQ(LowerExtension(c.path), c.extension) << c.path;
  }
}

}  // namespace
}  // namespace stabilizer
