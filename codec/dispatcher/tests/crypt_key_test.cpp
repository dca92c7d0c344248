#include "codec/dispatcher/crypt_key.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

TEST(CryptKey, EmptyPasswordReturnsZeroAndLeavesWordOne) {
  int word1 = 12345;
  EXPECT_EQ(orv::DeriveKeyWords("", &word1), 0);
  EXPECT_EQ(word1, 12345);
  EXPECT_EQ(orv::DeriveKeyWords(nullptr, &word1), 0);
  EXPECT_EQ(word1, 12345);
}

// The words are the digest bytes 0..3 and 4..7, most significant first. This
// pins the table: streams keyed with it must stay openable.
TEST(CryptKey, WordsComeFromTheDigestOfThePasswordBytesOnly) {
  // MD5("abc") = 90015098 3cd24fb0 d6963f7d 28e17f72
  int word1 = 0;
  int word2 = orv::DeriveKeyWords("abc", &word1);
  EXPECT_EQ(static_cast<uint32_t>(word1), 0x90015098u);
  EXPECT_EQ(static_cast<uint32_t>(word2), 0x3cd24fb0u);
  // MD5("a") = 0cc175b9 c0f1b6a8 ...: one byte hashed, no terminator.
  word2 = orv::DeriveKeyWords("a", &word1);
  EXPECT_EQ(static_cast<uint32_t>(word1), 0x0cc175b9u);
  EXPECT_EQ(static_cast<uint32_t>(word2), 0xc0f1b6a8u);
}

TEST(CryptKey, SamePasswordSameWordsAndNearPasswordsDiffer) {
  const char* passwords[] = {"secret", "Secret", "SECRET", "secret1", "secreu", "s"};
  std::set<std::pair<int, int>> seen;
  for (const char* password : passwords) {
    int first1 = 0, again1 = 0;
    int first2 = orv::DeriveKeyWords(password, &first1);
    int again2 = orv::DeriveKeyWords(password, &again1);
    EXPECT_EQ(first1, again1);
    EXPECT_EQ(first2, again2);
    EXPECT_TRUE(seen.insert({first1, first2}).second) << password;
    EXPECT_NE(first1, 0);
  }
}

}  // namespace
