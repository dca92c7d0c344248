// Draws the exporters' time stamp with GDI: the text in black at (9, 9) and
// in white at (10, 10), transparent, in the device context's default font,
// on a strip of the picture's top rows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "player/playback/export_frame.h"

namespace player {

class GdiStampPainter : public IStampPainter {
 public:
  GdiStampPainter() = default;
  ~GdiStampPainter() override;
  GdiStampPainter(const GdiStampPainter&) = delete;
  GdiStampPainter& operator=(const GdiStampPainter&) = delete;

  void Paint(uint8_t* image, int width, int height, const std::string& text) override;

 private:
  bool Prepare(int width, int rows);
  void Release();

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint8_t* bits_ = nullptr;
  int width_ = 0;
  int rows_ = 0;
};

}  // namespace player
