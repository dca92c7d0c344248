// Text forms of a stored key pair in the key store.
//
// Clear form (written by earlier versions, still read): the two key words in
// signed decimal separated by a comma, "%d,%d".
// Protected form (written now): the marker "protected:" followed by the
// data-protection blob of the clear form in hexadecimal. The marker tells the
// two forms apart, so a blob is never read as numbers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace keydialog {

extern const char kProtectedValueMarker[];

std::string FormatKeyPair(int word1, int word2);

// A clear value split at its commas: the first part and, when present, the
// second, each read as a signed decimal number the way atoi reads it (leading
// blanks, a sign, digits; anything else ends the number; 32-bit wrap).
struct ClearKeyPair {
  int word1 = 0;
  bool hasWord2 = false;
  int word2 = 0;
};
ClearKeyPair ParseClearKeyPair(const std::string& value);

bool IsProtectedValue(const std::string& value);
std::string EncodeProtectedValue(const std::vector<uint8_t>& blob);
// False when the value lacks the marker or its hexadecimal part is malformed.
bool DecodeProtectedValue(const std::string& value, std::vector<uint8_t>& blob);

}  // namespace keydialog
