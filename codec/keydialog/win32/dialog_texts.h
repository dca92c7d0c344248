#pragma once
// Language texts of one dialog call: looked up in the language file for the
// call's language value, with the caller's default where the file is silent.
#include <cstddef>
#include <string>

namespace keydialog {

class DialogTexts {
 public:
  explicit DialogTexts(int languageId);

  // The text for section/key read through a buffer of `capacity` bytes,
  // starting from defaultText.
  std::string Lookup(const char* section, const char* key, const std::string& defaultText, std::size_t capacity) const;

 private:
  std::string path_;
};

}  // namespace keydialog
