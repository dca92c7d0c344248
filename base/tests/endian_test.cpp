// Byte order: every load and store against bytes written out by hand. The
// bytes have their top bit set, so a sign extension anywhere shows.
#include "base/endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace base {
namespace {

const uint8_t kBytes[8] = {0xF1, 0xE2, 0xD3, 0xC4, 0xB5, 0xA6, 0x97, 0x88};

TEST(EndianTest, LoadsReadTheBytesInTheirOrder) {
  EXPECT_EQ(LoadLe16(kBytes), 0xE2F1u);
  EXPECT_EQ(LoadLe32(kBytes), 0xC4D3E2F1u);
  EXPECT_EQ(LoadLe64(kBytes), 0x8897A6B5C4D3E2F1ull);
  EXPECT_EQ(LoadBe16(kBytes), 0xF1E2u);
  EXPECT_EQ(LoadBe32(kBytes), 0xF1E2D3C4u);
  EXPECT_EQ(LoadBe48(kBytes), 0xF1E2D3C4B5A6ull);
  EXPECT_EQ(LoadBe64(kBytes), 0xF1E2D3C4B5A69788ull);
}

TEST(EndianTest, FourCcIsTheLittleEndianWordOfItsCharacters) {
  static_assert(MakeFourCc('X', 'V', 'I', 'D') == 0x44495658u, "first character in the lowest byte");
  static_assert(MakeFourCc("INT$") == MakeFourCc('I', 'N', 'T', '$'), "both forms agree");
  const uint8_t bytes[4] = {'X', 'V', 'I', 'D'};
  EXPECT_EQ(LoadLe32(bytes), MakeFourCc("XVID"));
  EXPECT_EQ(MakeFourCc('\xF1', 'a', 'b', 'c') & 0xFFu, 0xF1u);  // characters are bytes, never sign-extended
}

TEST(EndianTest, StoresWriteExactlyTheirWidth) {
  struct Case {
    const char* name;
    void (*store)(uint8_t*);
    size_t width;
  };
  const Case cases[] = {
      {"Le16", [](uint8_t* p) { StoreLe16(p, 0xE2F1u); }, 2},
      {"Le32", [](uint8_t* p) { StoreLe32(p, 0xC4D3E2F1u); }, 4},
      {"Le64", [](uint8_t* p) { StoreLe64(p, 0x8897A6B5C4D3E2F1ull); }, 8},
      {"Be16", [](uint8_t* p) { StoreBe16(p, 0xF1E2u); }, 2},
      {"Be32", [](uint8_t* p) { StoreBe32(p, 0xF1E2D3C4u); }, 4},
      {"Be48", [](uint8_t* p) { StoreBe48(p, 0xFFFFF1E2D3C4B5A6ull); }, 6},  // bits above 48 are dropped
  };
  for (const Case& c : cases) {
    uint8_t out[10];
    std::memset(out, 0x5A, sizeof out);
    c.store(out + 1);
    EXPECT_EQ(out[0], 0x5A) << c.name;
    EXPECT_EQ(std::memcmp(out + 1, kBytes, c.width), 0) << c.name;
    EXPECT_EQ(out[1 + c.width], 0x5A) << c.name;
  }
}

}  // namespace
}  // namespace base
