// Language-text files: the input is the file; sections and keys that occur
// in the seed are looked up.
#include <filesystem>

#include "storage/fuzz/fuzz_support.h"
#include "storage/language_text.h"

namespace storage {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = FuzzPath("lang");
  static bool made = false;
  if (!made) {
    // The folder is made once per process, while the language file in it is rewritten for each
    // input.
    std::filesystem::create_directories(folder + "/Language");
    made = true;
  }
  WriteFileBytes(LanguageFilePath(folder, kBackupLanguageFile), data, size);
  const char* sections[] = {"IDD_DATE_DIALOG", "IDC_CHECKSTORAGE_DIALOG", ""};
  const char* keys[] = {"IDOK", "IDS_LOADTABLE", "", "IDS_RELEASE"};
  for (const char* section : sections)
    for (const char* key : keys) {
      char dest[kLanguageTextSize] = "default";
      LoadLanguageText(section, key, dest, sizeof dest, folder, kBackupLanguageFile);
      // With four bytes only three characters fit, so longer texts go through the cutting code
      // that the full-size buffer rarely reaches.
      char small[4] = "ab";
      LoadLanguageText(section, key, small, sizeof small, folder, kBackupLanguageFile);
    }
  if (size > 0) {
    // The input has no terminator, so it is copied into a string before being compared. The second
    // half serves as the prefix: five bytes give one that starts at index 2.
    std::string line(reinterpret_cast<const char*>(data), size);
    PrefixMatchNoCase(line.c_str(), line.c_str() + line.size() / 2);
  }
  return 0;
}

}  // namespace storage
