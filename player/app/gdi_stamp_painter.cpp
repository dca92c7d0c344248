/*
 * Draws a text stamp onto the top rows of a packed 24-bit image by copying those rows into a GDI
 * bitmap, drawing there and copying them back. Paint first calls Prepare, which keeps one device
 * context and bitmap between calls and rebuilds them through Release when the width or row count
 * changes. Rows below the strip are left untouched.
 */
#include "player/app/gdi_stamp_painter.h"

#include <algorithm>
#include <cstring>

#include "player/shared/dib_info_win32.h"

namespace player {

namespace {
// The stamp lies within the top rows; only these are handed to GDI.
constexpr int kStampRows = 40;
}  // namespace

GdiStampPainter::~GdiStampPainter() { Release(); }

void GdiStampPainter::Release() {
  // A bitmap cannot be deleted properly while a context still has it selected, so the earlier
  // object goes back first.
  if (dc_ && previous_) ::SelectObject(dc_, previous_);
  if (bitmap_) ::DeleteObject(bitmap_);
  if (dc_) ::DeleteDC(dc_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
  width_ = rows_ = 0;
}

bool GdiStampPainter::Prepare(int width, int rows) {
  if (dc_ && width == width_ && rows == rows_) return true;
  Release();
  const BITMAPINFO info = GdiBitmapInfoOf(width, -rows, 24);  // top-down, like the picture
  dc_ = ::CreateCompatibleDC(nullptr);
  if (!dc_) return false;
  void* bits = nullptr;
  bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap_ || !bits) {
    Release();
    return false;
  }
  previous_ = ::SelectObject(dc_, bitmap_);
  ::SetBkMode(dc_, TRANSPARENT);
  bits_ = static_cast<uint8_t*>(bits);
  width_ = width;
  rows_ = rows;
  return true;
}

void GdiStampPainter::Paint(uint8_t* image, int width, int height, const std::string& text) {
  const int rows = std::min(height, kStampRows);
  if (!image || width <= 0 || rows <= 0 || !Prepare(width, rows)) return;
  const size_t row = static_cast<size_t>(width) * 3;
  // DIB rows are padded to a multiple of four bytes, image rows are not: width 5 takes 16 bytes
  // here against 15 in the image.
  const size_t stride = static_cast<size_t>(DibStride(width, 24));
  for (int y = 0; y < rows; ++y) std::memcpy(bits_ + y * stride, image + y * row, row);
  ::SetTextColor(dc_, RGB(0, 0, 0));
  ::TextOutA(dc_, 9, 9, text.c_str(), static_cast<int>(text.size()));
  ::SetTextColor(dc_, RGB(255, 255, 255));
  ::TextOutA(dc_, 10, 10, text.c_str(), static_cast<int>(text.size()));
  ::GdiFlush();
  // GDI may batch its drawing, so the bits are read only after the flush.
  for (int y = 0; y < rows; ++y) std::memcpy(image + y * row, bits_ + y * stride, row);
}

}  // namespace player
