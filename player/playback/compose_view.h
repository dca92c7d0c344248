// Composes the visible tiles of an engine into one 24-bit BGR image (rows
// top to bottom, no padding) for snapshots and printing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "player/playback/tile_layout.h"

namespace player {

struct ComposeInput {
  int width = 0;  // video-window size = image size
  int height = 0;
  LayoutKind layout = LayoutKind::Four;
  int pageStart = 0;
  int cells = 4;
  TileRects tiles{};
  // Per channel: the YUY2 picture and its size, or null for none.
  std::array<const uint8_t*, kChannelCount> frames{};
  std::array<int, kChannelCount> frameWidth{};
  std::array<int, kChannelCount> frameHeight{};
};

// Returns false (image untouched) when the sizes are unusable.
bool ComposeTiles(const ComposeInput& in, uint8_t* image, size_t imageBytes, uint32_t fillRgb);

// Fills a width x height 24-bit BGR image (rows top to bottom, no padding).
void FillBgr(uint8_t* image, int width, int height, uint32_t fillRgb);

// Stretches one YUY2 picture of frameWidth x frameHeight into `rect` of a
// width x height BGR image; the rectangle is clipped to the image. Pictures
// the frame buffers cannot hold are not drawn (false).
bool DrawYuy2Tile(uint8_t* image, int width, int height, const TileRect& rect, const uint8_t* frame, int frameWidth,
                  int frameHeight);

}  // namespace player
