/*
 * Converts a key pair between two numbers and the text kept in the key store. A pair is formatted
 * as clear decimal text; a blob made from that text elsewhere is written as the marker plus
 * lower-case hexadecimal digits, and reading goes the opposite way. No state is kept between
 * calls, so a caller tests for the marker to choose which parser applies.
 */
#include "codec/keydialog/key_pair_value.h"

#include <cstdio>

namespace keydialog {

const char kProtectedValueMarker[] = "protected:";

namespace {

// sizeof also counts the terminating zero, so 1 is taken off: "protected:" gives 10.
constexpr std::size_t kMarkerLength = sizeof kProtectedValueMarker - 1;

int ParseDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Unsigned arithmetic makes overflow wrap instead of being undefined: 4294967297 ends as 1.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  // Negating while still unsigned also covers the lowest int: 2147483648 stays 0x80000000, which
  // reads as -2147483648.
  if (negative) value = 0u - value;
  return static_cast<int>(static_cast<int32_t>(value));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FormatKeyPair(int word1, int word2) {
  char text[32];
  std::snprintf(text, sizeof text, "%d,%d", word1, word2);
  return text;
}

ClearKeyPair ParseClearKeyPair(const std::string& value) {
  ClearKeyPair pair;
  const std::size_t comma = value.find(',');
  // Without a comma, find gives npos and substr takes the whole value.
  pair.word1 = ParseDecimal(value.substr(0, comma));
  if (comma != std::string::npos) {
    const std::size_t next = value.find(',', comma + 1);
    pair.hasWord2 = true;
    pair.word2 =
        ParseDecimal(value.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
  }
  return pair;
}

bool IsProtectedValue(const std::string& value) { return value.compare(0, kMarkerLength, kProtectedValueMarker) == 0; }

std::string EncodeProtectedValue(const std::vector<uint8_t>& blob) {
  static const char kDigits[] = "0123456789abcdef";
  std::string value(kProtectedValueMarker);
  value.reserve(kMarkerLength + 2 * blob.size());
  for (uint8_t byte : blob) {
    value += kDigits[byte >> 4];
    value += kDigits[byte & 15];
  }
  return value;
}

bool DecodeProtectedValue(const std::string& value, std::vector<uint8_t>& blob) {
  blob.clear();
  if (!IsProtectedValue(value)) return false;
  const std::size_t digits = value.size() - kMarkerLength;
  // An even count also keeps value[i + 1] inside the string in the loop below.
  if (digits == 0 || digits % 2 != 0) return false;
  blob.reserve(digits / 2);
  for (std::size_t i = kMarkerLength; i < value.size(); i += 2) {
    const int high = HexDigit(value[i]);
    const int low = HexDigit(value[i + 1]);
    if (high < 0 || low < 0) {
      // Drops the bytes decoded so far, so a caller never sees part of a blob.
      blob.clear();
      return false;
    }
    blob.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

}  // namespace keydialog
