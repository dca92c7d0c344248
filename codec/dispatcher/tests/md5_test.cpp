/*
 * Checks the MD5 class in two ways: against known digests, and by comparing a one-shot digest with
 * the digest of the same bytes fed in pieces. Digests are turned into lowercase hex before they
 * are compared, so a mismatch prints as readable text. One object hashes one message here: some
 * Update calls, then a single Final.
 */
#include "codec/dispatcher/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Hex(const uint8_t digest[16]) {
  std::string text;
  // Room for two hex digits and the terminating NUL that snprintf writes.
  char pair[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

struct Vector {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfcVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

class Md5RfcVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Md5RfcVectors, OneShotAndByteByByteGiveTheRfcDigest) {
  const Vector& v = GetParam();
  uint8_t digest[16];
  orv::Md5::Digest(v.message, std::strlen(v.message), digest);
  EXPECT_EQ(Hex(digest), v.digest);

  orv::Md5 pieces;
  // One-byte updates make the object carry a part-filled block from call to call. The empty
  // message makes no Update call, so Final alone has to give its digest.
  for (const char* c = v.message; *c != '\0'; ++c) pieces.Update(c, 1);
  pieces.Final(digest);
  EXPECT_EQ(Hex(digest), v.digest);
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, Md5RfcVectors, ::testing::ValuesIn(kRfcVectors));

// Lengths around the 56- and 64-byte padding boundaries, split at every
// position, must agree with the one-shot digest.
TEST(Md5, SplitUpdatesAgreeAroundBlockBoundaries) {
  std::string data(200, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  for (std::size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
    uint8_t whole[16];
    orv::Md5::Digest(data.data(), length, whole);
    // Splits go up in nines: length 55 is cut at 0, 9 and so on to 54. Split 0 makes the first
    // Update empty, and length 63 cut at 63 makes the second one empty.
    for (std::size_t split = 0; split <= length; split += 9) {
      orv::Md5 md5;
      md5.Update(data.data(), split);
      md5.Update(data.data() + split, length - split);
      uint8_t parts[16];
      md5.Final(parts);
      EXPECT_EQ(Hex(parts), Hex(whole)) << "length " << length << " split " << split;
    }
  }
}

}  // namespace
