// The platform's profile functions and the in-memory document read the same
// files the same way.
#include "framework/private_profile_ini.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "base/testing/scratch_dir.h"
#include "framework/ini_document.h"

namespace framework {
namespace {

// Writes with the document and reads with the platform's functions. The lower-case lookup shows
// that both ignore case in names.
TEST(PrivateProfileIni, ReadsWhatTheDocumentWrites) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("profile_read.ini");
  IniDocument doc;
  doc.WriteString("Main", "Name", "Front door");
  doc.WriteString("Main", "Count", "12");
  // The profile object is given just a path, so the document has to be on disk before it is
  // queried.
  ASSERT_TRUE(doc.SaveFile(path));

  PrivateProfileIni ini(path);
  EXPECT_EQ(ini.GetString("main", "name"), "Front door");
  EXPECT_EQ(ini.GetInt("Main", "Count", -1), 12);
  EXPECT_EQ(ini.GetString("Main", "Missing", "x"), "x");
  EXPECT_EQ(ini.GetKeys("Main"), (std::vector<std::string>{"Name", "Count"}));
}

TEST(PrivateProfileIni, LongValuesAreReadWhole) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("profile_long.ini");
  PrivateProfileIni ini(path);
  // Long enough that a reader with a small fixed buffer would cut it; comparing the whole string
  // shows any loss.
  const std::string value(5000, 'q');
  ASSERT_TRUE(ini.WriteString("S", "blob", value));
  EXPECT_EQ(ini.GetString("S", "blob"), value);

  // The opposite direction: what the platform wrote is loaded by the document.
  IniDocument doc;
  ASSERT_TRUE(doc.LoadFile(path));
  EXPECT_EQ(doc.GetString("S", "blob"), value);
  ASSERT_TRUE(ini.DeleteKey("S", "blob"));
  EXPECT_EQ(ini.GetString("S", "blob", "gone"), "gone");
}

}  // namespace
}  // namespace framework
