// The per-user profile of the application object, in the registry and in
// the program's INI file.
#include <gtest/gtest.h>

#include "framework/win_app.h"

namespace {

TEST(Profile, RegistryValuesRoundTrip) {
  framework::CWinApp app("FrameworkProfileTest");
  app.SetRegistryKey("SuiteTests");
  EXPECT_EQ(app.GetProfileInt("Settings", "Missing", 5), 5u);
  ASSERT_TRUE(app.WriteProfileInt("Settings", "Layout", 16));
  ASSERT_TRUE(app.WriteProfileString("Settings", "Folder", "D:\\Backup"));
  EXPECT_EQ(app.GetProfileInt("Settings", "Layout", 0), 16u);
  EXPECT_EQ(app.GetProfileString("Settings", "Folder"), "D:\\Backup");
  EXPECT_EQ(app.GetProfileString("Settings", "Nope", "dflt"), "dflt");
  EXPECT_EQ(framework::AfxGetApp(), &app);
}

}  // namespace
