/*
 * Turns a numeric language id into a file name by a linear search of a fixed table, and joins that
 * name to the program folder. An id without a row falls back to the English file, so the lookup
 * never yields null.
 */
#include "verifier/language_files.h"

namespace verifier {

namespace {

struct LanguageFile {
  unsigned long id;
  const char* file;
};

// Two ids may share a file, as 17 and 1041 do, but an id should appear once because the first
// match wins.
constexpr LanguageFile kLanguageFiles[] = {
    {1, "GQString_ara.bin"},    {5, "GQString_cz.bin"},     {7, "GQString_ger.bin"},      {10, "GQString_spa.bin"},
    {16, "GQString_ita.bin"},   {17, "GQString_jap.bin"},   {1041, "GQString_jap.bin"},   {19, "GQString_dut.bin"},
    {21, "GQString_po.bin"},    {25, "GQString_rus.bin"},   {31, "GQString_tur.bin"},     {1028, "GQString_tc.bin"},
    {1030, "GQString_dan.bin"}, {1032, "GQString_gr.bin"},  {1036, "GQString_fra.bin"},   {1037, "GQString_heb.bin"},
    {1038, "GQString_hu.bin"},  {1048, "GQString_ro.bin"},  {1051, "GQString_slo.bin"},   {1054, "GQString_thai.bin"},
    {2052, "GQString_sc.bin"},  {2070, "GQString_por.bin"}, {65535, "GQString_user.bin"},
};

constexpr const char* kEnglishFile = "GQString_en.bin";

}  // namespace

const char* LanguageFileName(unsigned long languageId) {
  for (const LanguageFile& entry : kLanguageFiles) {
    if (entry.id == languageId) return entry.file;
  }
  return kEnglishFile;
}

std::string LanguageFilePath(const std::string& programFolder, unsigned long languageId) {
  // Folder "C:\App" with id 7 gives "C:\App\Glemto\GQString_ger.bin".
  return programFolder + "\\Glemto\\" + LanguageFileName(languageId);
}

}  // namespace verifier
