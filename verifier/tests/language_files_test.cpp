/*
 * Checks the language table row by row, the English fallback for ids outside it, and the way a
 * path is put together. Both tests call plain functions and need no files or registry settings.
 */
#include <gtest/gtest.h>

#include "verifier/language_files.h"

namespace verifier {

TEST(GlemtoLanguageFiles, EachIdSelectsItsFileAndAnyOtherEnglish) {
  struct Case {
    unsigned long id;
    const char* file;
  };
  // A row added to the table needs its counterpart here. The values 65534 and 65536 sit on either
  // side of the listed 65535, so only an exact match may select the user file.
  const Case cases[] = {
      {1, "GQString_ara.bin"},
      {5, "GQString_cz.bin"},
      {7, "GQString_ger.bin"},
      {10, "GQString_spa.bin"},
      {16, "GQString_ita.bin"},
      {17, "GQString_jap.bin"},
      {1041, "GQString_jap.bin"},
      {19, "GQString_dut.bin"},
      {21, "GQString_po.bin"},
      {25, "GQString_rus.bin"},
      {31, "GQString_tur.bin"},
      {1028, "GQString_tc.bin"},
      {1030, "GQString_dan.bin"},
      {1032, "GQString_gr.bin"},
      {1036, "GQString_fra.bin"},
      {1037, "GQString_heb.bin"},
      {1038, "GQString_hu.bin"},
      {1048, "GQString_ro.bin"},
      {1051, "GQString_slo.bin"},
      {1054, "GQString_thai.bin"},
      {2052, "GQString_sc.bin"},
      {2070, "GQString_por.bin"},
      {65535, "GQString_user.bin"},
      // Not in the table: English.
      {0, "GQString_en.bin"},
      {9, "GQString_en.bin"},
      {1033, "GQString_en.bin"},
      {1042, "GQString_en.bin"},
      {65534, "GQString_en.bin"},
      {65536, "GQString_en.bin"},
      {0xFFFFFFFFul, "GQString_en.bin"},
  };
  // Streaming the id makes a failure name the row that caused it.
  for (const Case& c : cases) EXPECT_STREQ(verifier::LanguageFileName(c.id), c.file) << c.id;
}

TEST(GlemtoLanguageFiles, PathLiesInTheGlemtoSubfolder) {
  // The folder already ends in Glemto, which shows that the subfolder is appended regardless.
  EXPECT_EQ(verifier::LanguageFilePath("C:\\Lumeno\\Glemto", 1036), "C:\\Lumeno\\Glemto\\Glemto\\GQString_fra.bin");
}

}  // namespace verifier
