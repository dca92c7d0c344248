/*
 * Builds one BGR picture out of the channels' YUY2 frames. ComposeTiles checks the sizes, fills
 * the image with the background colour and then stretches each visible channel into its tile, so
 * whatever no tile covers keeps the fill. Scaling takes the nearest source pixel at or before the
 * exact position, without blending.
 */
#include "player/playback/compose_view.h"

#include <algorithm>
#include <vector>

#include "player/playback/playback_seams.h"
#include "storage/yuy2_converter.h"

namespace player {

void FillBgr(uint8_t* image, int width, int height, uint32_t fillRgb) {
  // The low byte of fillRgb is stored first and so becomes blue: 0x112233 gives the bytes 33, 22,
  // 11.
  const uint8_t fill[3] = {static_cast<uint8_t>(fillRgb), static_cast<uint8_t>(fillRgb >> 8),
                           static_cast<uint8_t>(fillRgb >> 16)};
  const size_t bytes = static_cast<size_t>(width) * height * 3;
  for (size_t i = 0; i < bytes; i += 3) std::copy(fill, fill + 3, image + i);
}

bool DrawYuy2Tile(uint8_t* image, int width, int height, const TileRect& rect, const uint8_t* frame, int fw, int fh) {
  // Sizes come from the recording: anything the frame buffers cannot hold is skipped.
  if (!frame || !IsPlayableFrameSize(fw, fh)) return false;
  // Scaling uses the clipped size, so a tile reaching past the edge shows the whole picture
  // squeezed into its visible part.
  TileRect r = rect;
  r.left = std::clamp(r.left, 0, width);
  r.right = std::clamp(r.right, 0, width);
  r.top = std::clamp(r.top, 0, height);
  r.bottom = std::clamp(r.bottom, 0, height);
  const int tw = r.Width(), th = r.Height();
  // A tile wholly outside the image counts as drawn; false is kept for unusable frames.
  if (tw <= 0 || th <= 0) return true;
  const size_t stride = static_cast<size_t>(width) * 3;
  const storage::CYuy2Converter& converter = storage::CYuy2Converter::Shared();
  // Source column of every target column, worked out once per tile.
  std::vector<int> columns(static_cast<size_t>(tw));
  // With fw 720 and tw 360, column 359 reads source column 718. As x stays below tw, the result
  // stays below fw.
  for (int x = 0; x < tw; ++x) columns[x] = static_cast<int>(static_cast<int64_t>(x) * fw / tw);
  for (int y = 0; y < th; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * fh / th);
    const uint8_t* row = frame + static_cast<size_t>(sy) * fw * 2;
    uint8_t* out = image + static_cast<size_t>(r.top + y) * stride + static_cast<size_t>(r.left) * 3;
    for (int x = 0; x < tw; ++x) {
      const int sx = columns[x];
      // Two pixels share four bytes: brightness at 0 and 2, colour at 1 and 3. Source column 5
      // uses the pair at byte 8 and, being odd, its byte 2.
      const uint8_t* pair = row + (sx / 2) * 4;
      const storage::Bgr p = converter.Pixel(pair[(sx & 1) ? 2 : 0], pair[1], pair[3]);
      out[x * 3] = p.b;
      out[x * 3 + 1] = p.g;
      out[x * 3 + 2] = p.r;
    }
  }
  return true;
}

bool ComposeTiles(const ComposeInput& in, uint8_t* image, size_t imageBytes, uint32_t fillRgb) {
  if (!image || in.width <= 0 || in.height <= 0 || in.width > 16384 || in.height > 16384) return false;
  const size_t stride = static_cast<size_t>(in.width) * 3;
  if (imageBytes < stride * static_cast<size_t>(in.height)) return false;
  FillBgr(image, in.width, in.height, fillRgb);
  const int cells = std::clamp(in.cells, 1, kChannelCount);
  for (int t = 0; t < cells; ++t) {
    // The double remainder keeps a negative page start in range: -1 becomes kChannelCount - 1.
    const int ch = ChannelOfTile(t, ((in.pageStart % kChannelCount) + kChannelCount) % kChannelCount);
    const TileRect r = in.layout == LayoutKind::One ? TileRect{0, 0, in.width, in.height} : in.tiles[t];
    DrawYuy2Tile(image, in.width, in.height, r, in.frames[ch], in.frameWidth[ch], in.frameHeight[ch]);
  }
  return true;
}

}  // namespace player
