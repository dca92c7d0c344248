// Language-text lookups: sections and keys without regard to case, quoting,
// line breaks, cutting, and everything that must leave the built-in text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/testing/scratch_dir.h"
#include "storage/language_text.h"

namespace storage {

namespace {

class LanguageText : public ::testing::Test {
 protected:
  // Each entry sets up one rule: a lower-case section and key, a value without quotes, a quote
  // within a value, an escaped line break, a key that merely begins like IDOK, an over-long value,
  // and a byte above 127.
  void SetUp() override {
    folder_ = scratch_.Path("program");
    std::filesystem::create_directories(folder_ + "/Language");
    std::ofstream f(LanguageFilePath(folder_, kPlayerLanguageFile));
    f << "[idd_date_dialog] any comment\n"
      << "idok=\"Apply\"\n"
      << "IDCANCEL=Close\n"
      << "IDC_THREE=\"A\"B\"\n"
      << "IDC_BREAK=\"Line1\\nLine2\"\n"
      << "IDOKAY=\"Wrong\"\n"
      << "IDC_LONG=\"" << std::string(200, 'x') << "\"\n"
      << "IDC_HIGH=\"\xC4rger\"\n"
      << "[IDD_OTHER]\n"
      << "IDC_ONLY_OTHER=\"Other\"\n";
  }
  // The buffer starts out with the built-in text, so getting that text back means the lookup wrote
  // nothing.
  std::string Lookup(const char* section, const char* key, const char* builtIn = "built-in") {
    char dest[kLanguageTextSize];
    std::strcpy(dest, builtIn);
    LoadLanguageText(section, key, dest, sizeof dest, folder_, kPlayerLanguageFile);
    return dest;
  }
  base::testing::ScratchDir scratch_;
  std::string folder_;
};

// The 200-character value comes back as 127, which leaves one byte for the terminator. A lookup
// ends with its own section, so a key of IDD_OTHER is not found from IDD_DATE_DIALOG.
TEST_F(LanguageText, Lookups) {
  struct Case {
    const char* section;
    const char* key;
    std::string want;
  } cases[] = {
      {"IDD_DATE_DIALOG", "IDOK", "Apply"},
      {"IDD_DATE_DIALOG", "IDCANCEL", "built-in"},  // no quotes
      {"IDD_DATE_DIALOG", "IDC_THREE", "A\"B"},     // first to last quote
      {"IDD_DATE_DIALOG", "IDC_BREAK", "Line1\r\nLine2"},
      {"IDD_DATE_DIALOG", "IDC_ONLY_OTHER", "built-in"},  // another section's key
      {"IDD_DATE_DIALOG", "IDC_LONG", std::string(127, 'x')},
      {"IDD_DATE_DIALOG", "IDC_HIGH", "\xC4rger"},
      {"IDD_OTHER", "IDC_ONLY_OTHER", "Other"},
      {"IDD_MISSING", "IDOK", "built-in"},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(c.section, c.key), c.want) << c.section << " " << c.key;
}

// The same buffer goes through both calls, so neither failure may clear it or write part of a
// text.
TEST_F(LanguageText, MissingFileKeepsBuiltInText) {
  char dest[kLanguageTextSize] = "keep";
  LoadLanguageText("IDD_DATE_DIALOG", "IDOK", dest, sizeof dest, folder_ + "/nowhere", kPlayerLanguageFile);
  EXPECT_STREQ(dest, "keep");
  // An over-long program folder is no problem for the path.
  LoadLanguageText("IDD_DATE_DIALOG", "IDOK", dest, sizeof dest, std::string(600, 'p'), kPlayerLanguageFile);
  EXPECT_STREQ(dest, "keep");
}

TEST(PrefixMatchNoCase, ComparesWithoutCaseAndHighCharacters) {
  EXPECT_TRUE(PrefixMatchNoCase("idok=\"x\"", "IDOK="));
  // The equals sign belongs to the prefix and keeps longer keys out: the fifth characters, A and
  // =, differ.
  EXPECT_FALSE(PrefixMatchNoCase("IDOKAY=", "IDOK="));
  EXPECT_TRUE(PrefixMatchNoCase("anything", ""));
  EXPECT_FALSE(PrefixMatchNoCase("ID", "IDOK"));
  EXPECT_TRUE(PrefixMatchNoCase("\xE9t\xE9", "\xE9T"));  // bytes above 127 are compared as they are
  // These two differ only in the top bit, so a comparison that masked bytes to seven bits would
  // wrongly match.
  EXPECT_FALSE(PrefixMatchNoCase("\xFF", "\x7F"));
}

}  // namespace

}  // namespace storage
