// CDDrawFrameRenderer: decoded frames shown in a window through DirectDraw 7.
// A frame is copied row by row into an off-screen surface of the frame's
// size and pixel type, and blitted (scaled by the hardware) onto the primary
// surface, clipped to the window.
#pragma once
#include <windows.h>
#include <ddraw.h>

#include <cstdint>

#include "enhancer/object_bus.h"
#include "framework/gdi.h"

namespace enhancer {

class CDDrawFrameRenderer {
 public:
  enum PixelType { kRgb565 = 0, kRgb555 = 1, kRgb32 = 2, kYuy2 = 3 };

  CDDrawFrameRenderer();
  ~CDDrawFrameRenderer();
  CDDrawFrameRenderer(const CDDrawFrameRenderer&) = delete;
  CDDrawFrameRenderer& operator=(const CDDrawFrameRenderer&) = delete;

  // The pixel type of the frame surface made by the next Create.
  void SetPixelType(PixelType type) { pixelType_ = type; }
  PixelType GetPixelType() const { return pixelType_; }
  int BytesPerPixel() const { return pixelType_ == kRgb32 ? 4 : 2; }

  // With skip set, returns skip and changes nothing. Otherwise releases what
  // exists and builds the surfaces for frames of width x height: 0, or
  // E_FAIL when DirectDraw, the primary, the frame surface or the clipper
  // cannot be made.
  HRESULT Create(HWND window, int width, int height, HRESULT skip = 0);
  void Release();
  void Destroy();
  void UpdateTargetRect();
  // The colour as a value of the primary's pixel format becomes the source
  // colour key of the primary, the frame surface and two work surfaces.
  void SetColorKey(COLORREF colour);
  // Value of a colour in a surface's pixel format; -1 when it cannot be read.
  static int64_t ColorToSurfaceValue(IDirectDrawSurface7* surface, COLORREF colour);

  // Copies rows rows of width pixels (tightly packed) into the frame surface
  // and blits its source rectangle onto the destination rectangle of the
  // screen (null: the whole frame, and the window's rectangle). A frame
  // larger than the surface made by Create is refused (DDERR_INVALIDPARAMS)
  // and nothing is drawn.
  HRESULT Render(const void* pixels, int width, int rows, const RECT* source, const RECT* destination);

  bool HasSurfaces() const { return primary_ && frame_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  const RECT& TargetRect() const { return target_; }
  IDirectDrawSurface7* Primary() const { return primary_; }
  IDirectDrawSurface7* FrameSurface() const { return frame_; }

 private:
  IDirectDrawSurface7* CreateOffscreen(int width, int height, PixelType type);

  IDirectDraw7* ddraw_ = nullptr;
  IDirectDrawSurface7* primary_ = nullptr;
  IDirectDrawSurface7* frame_ = nullptr;
  IDirectDrawSurface7* work_[3] = {};
  HWND window_ = nullptr;
  bool windowed_ = false;
  RECT target_{};
  PixelType pixelType_ = kYuy2;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  framework::GdiObject<HFONT> osdFont_;
  CObjIndexedList* items_ = nullptr;
};

}  // namespace enhancer
