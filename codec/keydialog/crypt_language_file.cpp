/*
 * Maps a language value to a file name by table search, then chooses between two folders with the
 * caller's existence check. The fallback path is returned unchecked, so opening it can still fail.
 */
#include "codec/keydialog/crypt_language_file.h"

namespace keydialog {
namespace {

struct LanguageFile {
  int languageId;
  const char* fileName;
};

// Values are unique, so order does not matter, but two may share a file, as 17 and 1041 do.
constexpr LanguageFile kLanguageFiles[] = {
    {1, "crypt_ara.bin"},     {5, "crypt_cz.bin"},    {7, "crypt_ger.bin"},    {10, "crypt_spa.bin"},
    {16, "crypt_ita.bin"},    {17, "crypt_jap.bin"},  {1041, "crypt_jap.bin"}, {19, "crypt_dut.bin"},
    {21, "crypt_po.bin"},     {25, "crypt_rus.bin"},  {31, "crypt_tur.bin"},   {1028, "crypt_tc.bin"},
    {1030, "crypt_dan.bin"},  {1032, "crypt_gr.bin"}, {1036, "crypt_fra.bin"}, {1037, "crypt_heb.bin"},
    {1038, "crypt_hu.bin"},   {1048, "crypt_ro.bin"}, {1051, "crypt_slo.bin"}, {1053, "crypt_swe.bin"},
    {1054, "crypt_thai.bin"}, {2052, "crypt_sc.bin"}, {2070, "crypt_por.bin"}, {65535, "crypt_user.bin"},
};

constexpr const char kDefaultFile[] = "crypt_en.bin";
constexpr const char kFallbackFolder[] = "C:\\Pellmon\\Cryption\\";

}  // namespace

// The result points to static text and must not be freed.
const char* CryptLanguageFile(int languageId) {
  for (const LanguageFile& entry : kLanguageFiles) {
    if (entry.languageId == languageId) return entry.fileName;
  }
  return kDefaultFile;
}

std::string CryptLanguagePath(const std::string& hostFolder, int languageId,
                              const std::function<bool(const std::string&)>& fileExists) {
  const std::string fileName = CryptLanguageFile(languageId);
  std::string path = hostFolder + "\\Cryption\\" + fileName;
  // An empty fileExists counts as "not found" and selects the fallback folder.
  if (fileExists && fileExists(path)) return path;
  return kFallbackFolder + fileName;
}

}  // namespace keydialog
