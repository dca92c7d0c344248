/*
 * Draws the held picture through GDI, converting the portable header and palette to a BITMAPINFO
 * on each call.
 */
#include <windows.h>

#include "player/shared/dib_image.h"
#include "player/shared/dib_info_win32.h"

namespace player {

void CDibImage::Draw(HDC dc, const RECT& source, const RECT& dest, unsigned long rasterOp) const {
  // Held until the function returns, because StretchDIBits reads bits_ directly and Detach or
  // SetData could otherwise free it meanwhile.
  std::lock_guard<std::mutex> guard(lock_);
  if (!hasImage_) return;
  player::GdiBitmapInfo info;
  player::FillGdiBitmapInfo(info_.header, info_.palette.data(), info_.palette.size(), &info);
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.left, source.top,
                source.right - source.left, source.bottom - source.top, bits_.data(), info.get(), DIB_RGB_COLORS,
                rasterOp);
}

}  // namespace player
