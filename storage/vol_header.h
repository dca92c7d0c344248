// The 29-byte MPEG-4 VOS/VO/VOL header that the disk reader puts in front of
// every VOP, so that a decoder can start at any frame. The recorder's data
// carries no such header.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace storage {

constexpr size_t kVolHeaderSize = 29;
using VolHeader = std::array<uint8_t, kVolHeaderSize>;

// Frame rate written into the header for a picture size: 15 for 720x240,
// 12 for 720x288, 30 for 352x240, 25 for 352x288 (and any other size).
int VolHeaderRate(int width, int height);

// Header for width 720 or 352 (other widths are built as 352) and height
// 240 or 288 (others as 288), with the rate of VolHeaderRate.
VolHeader BuildVolHeader(int width, int height);

}  // namespace storage
