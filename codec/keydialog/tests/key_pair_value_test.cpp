/*
 * Tests the text forms of a key pair without a store or a protector. Clear values are parsed from
 * a table of regular and odd inputs, and formatted pairs are parsed back. Protected values are
 * checked against exact text, decoded again, and then tried in malformed variants.
 */
#include "codec/keydialog/key_pair_value.h"

#include <gtest/gtest.h>

#include <climits>

namespace keydialog {
namespace {

struct ClearCase {
  const char* value;
  int word1;
  bool hasWord2;
  int word2;
};

class ClearKeyPairTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearKeyPairTest, Parses) {
  const ClearKeyPair pair = ParseClearKeyPair(GetParam().value);
  EXPECT_EQ(pair.word1, GetParam().word1);
  EXPECT_EQ(pair.hasWord2, GetParam().hasWord2);
  EXPECT_EQ(pair.word2, GetParam().word2);
}

// "7" and "7," both give 0 as the second word; only hasWord2 tells them apart. In "x,9" the first
// part has no digits and reads as 0, while the part after the comma is still read.
INSTANTIATE_TEST_SUITE_P(Table, ClearKeyPairTest,
                         ::testing::Values(ClearCase{"12,34", 12, true, 34},
                                           ClearCase{"-2147483648,2147483647", INT_MIN, true, INT_MAX},
                                           ClearCase{"7", 7, false, 0}, ClearCase{"7,", 7, true, 0},
                                           ClearCase{"1,2,3", 1, true, 2}, ClearCase{" 5, -6", 5, true, -6},
                                           ClearCase{"x,9", 0, true, 9},
                                           // Numbers beyond 32 bits wrap instead of overflowing.
                                           ClearCase{"4294967297,-4294967297", 1, true, -1}));

TEST(KeyPairValue, FormatRoundTripsAllWords) {
  for (int word : {0, 1, -1, 123456789, INT_MIN, INT_MAX}) {
    // Pairing each word with its complement puts both extremes in both positions: ~INT_MIN is
    // INT_MAX.
    const ClearKeyPair pair = ParseClearKeyPair(FormatKeyPair(word, ~word));
    EXPECT_EQ(pair.word1, word);
    EXPECT_EQ(pair.word2, ~word);
  }
  EXPECT_EQ(FormatKeyPair(-5, 17), "-5,17");
}

TEST(KeyPairValue, ProtectedFormIsMarkedAndRoundTrips) {
  // 0x00 and 0x01 need a leading zero digit, and the bytes from 0x80 up must not be sign-extended.
  const std::vector<uint8_t> blob = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  const std::string value = EncodeProtectedValue(blob);
  EXPECT_EQ(value, "protected:00017f80abff");
  EXPECT_TRUE(IsProtectedValue(value));
  EXPECT_FALSE(IsProtectedValue("12,34"));
  // Shorter than the marker, so a match on the common beginning is not enough.
  EXPECT_FALSE(IsProtectedValue("protect"));

  std::vector<uint8_t> decoded;
  ASSERT_TRUE(DecodeProtectedValue(value, decoded));
  EXPECT_EQ(decoded, blob);
}

TEST(KeyPairValue, MalformedProtectedValuesAreRejected) {
  std::vector<uint8_t> blob;
  // In order: no digits, an odd count, a bad high digit, a bad low digit, no marker, an empty
  // value.
  for (const char* bad : {"protected:", "protected:abc", "protected:zz", "protected:0g", "12,34", ""}) {
    EXPECT_FALSE(DecodeProtectedValue(bad, blob)) << bad;
    EXPECT_TRUE(blob.empty()) << bad;
  }
  // Upper-case digits are accepted, though the encoder writes lower case.
  EXPECT_TRUE(DecodeProtectedValue("protected:ABcd", blob));
  EXPECT_EQ(blob, (std::vector<uint8_t>{0xab, 0xcd}));
}

}  // namespace
}  // namespace keydialog
