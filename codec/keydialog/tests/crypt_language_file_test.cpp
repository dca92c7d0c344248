/*
 * Checks how a language id becomes the name of a text file, and how that name becomes a full path.
 * The names are tested from a table, one case for each id. The path test supplies its own presence
 * check as a lambda, so the test itself decides whether a file counts as present.
 */
#include "codec/keydialog/crypt_language_file.h"

#include <gtest/gtest.h>

#include <string>

namespace keydialog {
namespace {

struct LanguageCase {
  int languageId;
  const char* fileName;
};

class CryptLanguageFileTest : public ::testing::TestWithParam<LanguageCase> {};

// The id must match as a whole number. 1031 has 7 in its low ten bits, yet gives the English file
// and not crypt_ger.bin; 65536 + 7 would become 7, and -1 would become 65535, if the id were cut
// to 16 bits.
TEST_P(CryptLanguageFileTest, MapsValueAsAWhole) {
  EXPECT_STREQ(CryptLanguageFile(GetParam().languageId), GetParam().fileName);
}

INSTANTIATE_TEST_SUITE_P(Table, CryptLanguageFileTest,
                         ::testing::Values(LanguageCase{1, "crypt_ara.bin"}, LanguageCase{5, "crypt_cz.bin"},
                                           LanguageCase{7, "crypt_ger.bin"}, LanguageCase{10, "crypt_spa.bin"},
                                           LanguageCase{16, "crypt_ita.bin"}, LanguageCase{17, "crypt_jap.bin"},
                                           LanguageCase{1041, "crypt_jap.bin"}, LanguageCase{19, "crypt_dut.bin"},
                                           LanguageCase{21, "crypt_po.bin"}, LanguageCase{25, "crypt_rus.bin"},
                                           LanguageCase{31, "crypt_tur.bin"}, LanguageCase{1028, "crypt_tc.bin"},
                                           LanguageCase{1030, "crypt_dan.bin"}, LanguageCase{1032, "crypt_gr.bin"},
                                           LanguageCase{1036, "crypt_fra.bin"}, LanguageCase{1037, "crypt_heb.bin"},
                                           LanguageCase{1038, "crypt_hu.bin"}, LanguageCase{1048, "crypt_ro.bin"},
                                           LanguageCase{1051, "crypt_slo.bin"}, LanguageCase{1053, "crypt_swe.bin"},
                                           LanguageCase{1054, "crypt_thai.bin"}, LanguageCase{2052, "crypt_sc.bin"},
                                           LanguageCase{2070, "crypt_por.bin"}, LanguageCase{65535, "crypt_user.bin"},
                                           // Everything else is English, full language ids are not reduced.
                                           LanguageCase{1031, "crypt_en.bin"}, LanguageCase{9, "crypt_en.bin"},
                                           LanguageCase{1033, "crypt_en.bin"}, LanguageCase{0, "crypt_en.bin"},
                                           LanguageCase{-1, "crypt_en.bin"}, LanguageCase{65536 + 7, "crypt_en.bin"}));

// Id 7 with a file present must give the host folder; id 1031 with nothing present must give the
// fixed folder and the English name.
TEST(CryptLanguagePath, PrefersHostFolderThenFixedFolder) {
  // Keeps the last path handed to the check, to show that the full file path is tested and not
  // just the folder.
  std::string asked;
  const auto present = [&](const std::string& path) {
    asked = path;
    return true;
  };
  EXPECT_EQ(CryptLanguagePath("C:\\Apps\\Lantrive", 7, present), "C:\\Apps\\Lantrive\\Cryption\\crypt_ger.bin");
  EXPECT_EQ(asked, "C:\\Apps\\Lantrive\\Cryption\\crypt_ger.bin");

  // Refuses whatever path it is asked about, yet a path is still returned: the fixed folder is the
  // last resort, and a caller cannot take the result as proof that the file exists.
  const auto absent = [](const std::string&) { return false; };
  EXPECT_EQ(CryptLanguagePath("C:\\Apps\\Lantrive", 1031, absent), "C:\\Pellmon\\Cryption\\crypt_en.bin");
}

}  // namespace
}  // namespace keydialog
