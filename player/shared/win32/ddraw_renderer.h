// CDDrawRenderer: DirectDraw 7 output into one window: the primary surface
// clipped to the window, a source surface the pictures are copied into, and
// a screen-sized back surface where tiles are composed (Windows build only).
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstdint>

namespace player {

class CDDrawRenderer {
 public:
  enum RgbKind { kRgb565 = 0, kRgb555 = 1 };

  // withWorkSurface: the player's renderer also keeps a screen-sized RGB32
  // work surface; the backup tool's does not.
  explicit CDDrawRenderer(bool withWorkSurface = true);
  virtual ~CDDrawRenderer();
  CDDrawRenderer(const CDDrawRenderer&) = delete;
  CDDrawRenderer& operator=(const CDDrawRenderer&) = delete;

  // 0 on success, E_FAIL otherwise (the renderer is then without surfaces).
  HRESULT Create(HWND window, int width, int height, bool yuy2, RgbKind rgb);
  virtual void Release();
  void UpdateClientRect();

  bool HasSurfaces() const { return source_ && back_ && primary_; }
  // Restores the surfaces after a display change lost them.
  void RestoreIfLost();
  // Copies a YUY2 picture of width x height into the source surface, at
  // most the surface's size; converted to RGB when the source is not YUY2.
  // A lock that fails leaves the previous content.
  bool UploadYuy2(const uint8_t* frame, int width, int height);

  IDirectDrawSurface7* Primary() const { return primary_; }
  IDirectDrawSurface7* Source() const { return source_; }
  IDirectDrawSurface7* Back() const { return back_; }
  HWND Window() const { return window_; }
  bool SourceIsYuy2() const { return sourceIsYuy2_; }
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }
  const RECT& ClientRect() const { return clientRect_; }
  bool Bound() const { return bound_; }

 private:
  IDirectDrawSurface7* CreatePlain(int width, int height, const DDPIXELFORMAT& format);

  bool withWork_;
  IDirectDraw7* ddraw_ = nullptr;
  IDirectDrawSurface7* primary_ = nullptr;
  IDirectDrawSurface7* source_ = nullptr;
  IDirectDrawSurface7* back_ = nullptr;
  IDirectDrawClipper* clipper_ = nullptr;  // kept null: the primary owns the clipper
  IDirectDrawSurface7* work_ = nullptr;
  HWND window_ = nullptr;
  RECT clientRect_{};
  bool bound_ = false;
  bool sourceIsYuy2_ = false;
  bool sourceIs555_ = false;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
};

}  // namespace player
