// What the backup preview shows of an event: one key frame per channel at a
// chosen second, read through the disk database, and the second the slider
// stands for.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "storage/disk_database.h"

namespace backup {

constexpr int kPreviewMaxWidth = 720;  // the preview's picture buffers: 720 x 576
constexpr int kPreviewMaxHeight = 576;
constexpr int kSliderRange = 360;

struct PreviewFrame {
  bool present = false;
  std::vector<uint8_t> data;  // VOL header + VOP
};

// 16 tiles on kind 3 (four channels per stream, missing streams stay
// empty), else 4.
int PreviewTileCount(int kind);
// The second of an event of `length` seconds at slider position 0..360;
// the last second at the right end (there is no second `length`).
uint32_t PreviewSecond(uint32_t length, int slider);
// A picture the preview's buffers hold.
bool PreviewSizeFits(int width, int height);
// Seeks the selected event to `second` and takes the first key frame of
// every channel with video (frames of 100 bytes or less do not count).
// False when the second cannot be reached.
bool ReadPreviewFrames(storage::CDiskDatabase& db, uint32_t second, int tiles, std::array<PreviewFrame, 16>& out);

}  // namespace backup
