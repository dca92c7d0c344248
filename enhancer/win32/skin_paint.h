// The GDI drawing of the skin: bitmaps by name from the skin library, drawn
// with magenta left out.
#pragma once
#include <windows.h>

#include <string>

#include "framework/gdi.h"

namespace enhancer {

constexpr COLORREF kSkinTransparent = RGB(255, 0, 255);

// A bitmap of the skin library by resource name, deleted when the holder goes.
class SkinBitmap {
 public:
  SkinBitmap() = default;
  SkinBitmap(HMODULE module, const std::string& name);
  SkinBitmap(SkinBitmap&& other) noexcept = default;
  SkinBitmap& operator=(SkinBitmap&& other) noexcept = default;

  bool IsLoaded() const { return static_cast<bool>(bitmap_); }
  HBITMAP Get() const { return bitmap_.Get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour at a point of the bitmap; CLR_INVALID outside it.
  COLORREF PixelAt(int x, int y) const;

 private:
  framework::Bitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
};

// Draws the bitmap into dest (scaled to it when the sizes differ) with every
// magenta pixel showing what dc already holds there: the pixels under dest
// are copied at the bitmap's size, combined with the bitmap through a mask
// (invert, and, invert), and copied back.
bool DrawSkinBitmap(HDC dc, const RECT& dest, const SkinBitmap& bitmap);

// Copies a bitmap unscaled and opaque from its top-left corner into dest.
bool DrawSkinBitmapOpaque(HDC dc, const RECT& dest, const SkinBitmap& bitmap);

}  // namespace enhancer
