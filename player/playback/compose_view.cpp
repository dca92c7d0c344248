#include "player/playback/compose_view.h"

#include <algorithm>

#include "player/playback/playback_seams.h"
#include "player/shared/yuy2_convert.h"

namespace player {

bool ComposeTiles(const ComposeInput& in, uint8_t* image, size_t imageBytes, uint32_t fillRgb) {
  if (!image || in.width <= 0 || in.height <= 0 || in.width > 16384 || in.height > 16384) return false;
  const size_t stride = static_cast<size_t>(in.width) * 3;
  if (imageBytes < stride * static_cast<size_t>(in.height)) return false;
  const uint8_t fill[3] = {static_cast<uint8_t>(fillRgb), static_cast<uint8_t>(fillRgb >> 8),
                           static_cast<uint8_t>(fillRgb >> 16)};
  for (size_t i = 0; i < stride * static_cast<size_t>(in.height); i += 3) std::copy(fill, fill + 3, image + i);
  const int cells = std::clamp(in.cells, 1, kChannelCount);
  for (int t = 0; t < cells; ++t) {
    const int ch = ChannelOfTile(t, ((in.pageStart % kChannelCount) + kChannelCount) % kChannelCount);
    const uint8_t* frame = in.frames[ch];
    const int fw = in.frameWidth[ch], fh = in.frameHeight[ch];
    // Sizes come from the recording: anything the frame buffers cannot hold is skipped.
    if (!frame || !IsPlayableFrameSize(fw, fh)) continue;
    TileRect r = in.layout == LayoutKind::One ? TileRect{0, 0, in.width, in.height} : in.tiles[t];
    r.left = std::clamp(r.left, 0, in.width);
    r.right = std::clamp(r.right, 0, in.width);
    r.top = std::clamp(r.top, 0, in.height);
    r.bottom = std::clamp(r.bottom, 0, in.height);
    const int tw = r.Width(), th = r.Height();
    if (tw <= 0 || th <= 0) continue;
    for (int y = 0; y < th; ++y) {
      const int sy = static_cast<int>(static_cast<int64_t>(y) * fh / th);
      const uint8_t* row = frame + static_cast<size_t>(sy) * fw * 2;
      uint8_t* out = image + static_cast<size_t>(r.top + y) * stride + static_cast<size_t>(r.left) * 3;
      for (int x = 0; x < tw; ++x) {
        const int sx = static_cast<int>(static_cast<int64_t>(x) * fw / tw);
        const uint8_t* pair = row + (sx / 2) * 4;
        const Bgr p = Yuy2PixelToBgr(pair[(sx & 1) ? 2 : 0], pair[1], pair[3]);
        out[x * 3] = p.b;
        out[x * 3 + 1] = p.g;
        out[x * 3 + 2] = p.r;
      }
    }
  }
  return true;
}

}  // namespace player
