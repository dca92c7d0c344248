/*
 * Fills in a constant MPEG-4 header in which just the bytes for frame rate and picture size vary.
 */
#include "storage/vol_header.h"

namespace storage {

// Only a width of exactly 720 gets the lower rates, and any height but 240 counts as 288, so
// 720x576 gives 12.
int VolHeaderRate(int width, int height) {
  if (width == 720) return height == 240 ? 15 : 12;
  return height == 240 ? 30 : 25;
}

VolHeader BuildVolHeader(int width, int height) {
  const int r = VolHeaderRate(width, height);
  const bool wide = width == 720;
  // The rate straddles two bytes: r / 2 fills the first and the odd bit becomes the top bit of the
  // next. 25 gives 0x0C, 0xD0 at width 352; 30 gives 0x0F, 0x50.
  const bool odd = (r % 2) != 0;
  return VolHeader{0x00,
                   0x00,
                   0x01,
                   0xB0,
                   0x03,  // visual object sequence, profile 3
                   0x00,
                   0x00,
                   0x01,
                   0xB5,
                   0x09,  // visual object
                   0x00,
                   0x00,
                   0x01,
                   0x00,  // video object
                   0x00,
                   0x00,
                   0x01,
                   0x20,
                   0x00,
                   0xC8,
                   0x88,
                   0x80,  // video object layer
                   uint8_t(r / 2),
                   uint8_t(wide ? (odd ? 0xD1 : 0x51) : (odd ? 0xD0 : 0x50)),
                   uint8_t(wide ? 0x68 : 0xB0),
                   uint8_t(height == 240 ? 0x41 : 0x42),
                   uint8_t(height == 240 ? 0xE1 : 0x41),
                   0x41,
                   0x03};
}

}  // namespace storage
