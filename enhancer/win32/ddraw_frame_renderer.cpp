/*
 * Shows frames in a window through DirectDraw: Create builds the primary surface, a frame surface
 * and screen-sized work surfaces, and Render copies pixels into the frame surface and blits it to
 * the primary. Create has to succeed before Render does anything; a later Create or Release drops
 * all surfaces. The frame size and pixel type set at creation limit what Render accepts. The font
 * and the item list live apart from the surfaces, from the constructor to Destroy.
 */
#include "enhancer/win32/ddraw_frame_renderer.h"

#include <cstring>

namespace enhancer {

namespace {

DDPIXELFORMAT FormatOf(CDDrawFrameRenderer::PixelType type) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  switch (type) {
    // The masks tell the two 16-bit layouts apart: green has six bits here and five in kRgb555, so
    // white is 0xFFFF here and 0x7FFF there.
    case CDDrawFrameRenderer::kRgb565:
      f.dwFlags = DDPF_RGB;
      f.dwRGBBitCount = 16;
      f.dwRBitMask = 0xF800;
      f.dwGBitMask = 0x07E0;
      f.dwBBitMask = 0x001F;
      break;
    case CDDrawFrameRenderer::kRgb555:
      f.dwFlags = DDPF_RGB;
      f.dwRGBBitCount = 16;
      f.dwRBitMask = 0x7C00;
      f.dwGBitMask = 0x03E0;
      f.dwBBitMask = 0x001F;
      break;
    case CDDrawFrameRenderer::kRgb32:
      f.dwFlags = DDPF_RGB;
      f.dwRGBBitCount = 32;
      f.dwRBitMask = 0xFF0000;
      f.dwGBitMask = 0x00FF00;
      f.dwBBitMask = 0x0000FF;
      break;
    case CDDrawFrameRenderer::kYuy2:
      // A FOURCC format is named by its code alone and needs no bit count or masks.
      f.dwFlags = DDPF_FOURCC;
      f.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
      break;
  }
  return f;
}

template <typename T>
void SafeRelease(T*& p) {
  // Clearing the pointer makes a second release harmless, which Release relies on after a Create
  // that stopped halfway.
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

CDDrawFrameRenderer::CDDrawFrameRenderer() {
  osdFont_.Reset(::CreateFontA(15, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, "Microsoft Sans Serif"));
  CreateIndexedList(&items_);
}

CDDrawFrameRenderer::~CDDrawFrameRenderer() {
  Release();
  Destroy();
}

void CDDrawFrameRenderer::Destroy() {
  // Create does not rebuild the font or the list, so this belongs at the end of the object's life.
  osdFont_.Reset();
  if (items_) items_->Release();
  items_ = nullptr;
}

IDirectDrawSurface7* CDDrawFrameRenderer::CreateOffscreen(int width, int height, PixelType type) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;  // 0x1007
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;      // 0x4040
  desc.dwWidth = DWORD(width);
  desc.dwHeight = DWORD(height);
  desc.ddpfPixelFormat = FormatOf(type);
  IDirectDrawSurface7* surface = nullptr;
  if (SUCCEEDED(ddraw_->CreateSurface(&desc, &surface, nullptr))) return surface;
  // Without room (or support) in video memory, wherever the driver puts it.
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  surface = nullptr;
  if (FAILED(ddraw_->CreateSurface(&desc, &surface, nullptr))) return nullptr;
  return surface;
}

HRESULT CDDrawFrameRenderer::Create(HWND window, int width, int height, HRESULT skip) {
  if (skip) return skip;
  // The old surfaces go before the size is checked, so a refused size also leaves the renderer
  // empty.
  Release();
  if (width <= 0 || height <= 0) return E_FAIL;
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw_), IID_IDirectDraw7, nullptr))) {
    ddraw_ = nullptr;
    return E_FAIL;
  }
  // DirectDraw refuses to create surfaces until a cooperative level is set, so this comes before
  // the first CreateSurface.
  ddraw_->SetCooperativeLevel(window, DDSCL_NORMAL);
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) {
    primary_ = nullptr;
    Release();
    return E_FAIL;
  }
  frame_ = CreateOffscreen(width, height, pixelType_);
  if (!frame_) {
    Release();
    return E_FAIL;
  }
  frameWidth_ = width;
  frameHeight_ = height;
  const int screenW = ::GetSystemMetrics(SM_CXSCREEN), screenH = ::GetSystemMetrics(SM_CYSCREEN);
  // A work surface that cannot be made stays null and does not fail Create; code that uses work_
  // has to test each entry.
  for (IDirectDrawSurface7*& work : work_) work = CreateOffscreen(screenW, screenH, kRgb565);
  IDirectDrawClipper* clipper = nullptr;
  if (FAILED(ddraw_->CreateClipper(0, &clipper, nullptr)) || !clipper) {
    Release();
    return E_FAIL;
  }
  const bool clipped = SUCCEEDED(clipper->SetHWnd(0, window)) && SUCCEEDED(primary_->SetClipper(clipper));
  clipper->Release();  // the primary keeps its own reference
  if (!clipped) {
    Release();
    return E_FAIL;
  }
  // Both fields must be set before UpdateTargetRect, which otherwise takes the whole screen as the
  // target.
  window_ = window;
  windowed_ = true;
  UpdateTargetRect();
  SetColorKey(RGB(255, 0, 255));
  return 0;
}

void CDDrawFrameRenderer::Release() {
  // Surfaces are released before the DirectDraw object that made them.
  SafeRelease(frame_);
  SafeRelease(primary_);
  for (IDirectDrawSurface7*& work : work_) SafeRelease(work);
  if (ddraw_) {
    ddraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
    SafeRelease(ddraw_);
  }
  frameWidth_ = frameHeight_ = 0;
}

void CDDrawFrameRenderer::UpdateTargetRect() {
  // The client rectangle is turned into screen coordinates because the primary surface covers the
  // screen: a 640 x 480 client area at (100, 50) becomes (100, 50)-(740, 530).
  if (windowed_ && window_) {
    ::GetClientRect(window_, &target_);
    ::MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&target_), 2);
  } else {
    ::SetRect(&target_, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  }
}

int64_t CDDrawFrameRenderer::ColorToSurfaceValue(IDirectDrawSurface7* surface, COLORREF colour) {
  if (!surface) return -1;
  COLORREF saved = CLR_INVALID;
  HDC dc = nullptr;
  // GDI does the conversion: the colour is written to the top left pixel and the raw value is read
  // back under Lock. On a 565 surface RGB(255, 0, 255) reads as 0xF81F. CLR_INVALID writes nothing
  // and reports the pixel already there.
  if (colour != CLR_INVALID && SUCCEEDED(surface->GetDC(&dc))) {
    saved = ::GetPixel(dc, 0, 0);
    ::SetPixel(dc, 0, 0, colour);
    // The DC holds the surface locked, so it must be given back before Lock.
    surface->ReleaseDC(dc);
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  int64_t value = -1;
  if (SUCCEEDED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
    uint32_t word;
    std::memcpy(&word, desc.lpSurface, sizeof word);
    const DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    // Four bytes were read, so the neighbouring pixel's bits are cut off; 16 bits give the mask
    // 0xFFFF. A shift by 32 would be undefined, and a 32-bit pixel needs no mask.
    if (bits > 0 && bits < 32) word &= (uint32_t(1) << bits) - 1;
    value = word;
    surface->Unlock(nullptr);
  }
  // Puts the original pixel back, so the probe leaves no mark on the surface.
  if (saved != CLR_INVALID && SUCCEEDED(surface->GetDC(&dc))) {
    ::SetPixel(dc, 0, 0, saved);
    surface->ReleaseDC(dc);
  }
  return value;
}

void CDDrawFrameRenderer::SetColorKey(COLORREF colour) {
  const int64_t value = ColorToSurfaceValue(primary_, colour);
  DDCOLORKEY key{};
  // Equal low and high values make the key a single colour, not a range.
  key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = DWORD(value);
  for (IDirectDrawSurface7* surface : {primary_, frame_, work_[0], work_[1]})
    if (surface) surface->SetColorKey(DDCKEY_SRCBLT, &key);
}

HRESULT CDDrawFrameRenderer::Render(const void* pixels, int width, int rows, const RECT* source,
                                    const RECT* destination) {
  if (!primary_ || !frame_) return DDERR_NOTINITIALIZED;
  // Does not wait for a busy blitter: the status goes back to the caller and this frame is
  // skipped.
  const HRESULT status = primary_->GetBltStatus(DDGBS_CANBLT);
  if (status != DD_OK) return status;
  // The window may have moved or been resized since the last frame.
  UpdateTargetRect();
  // The frame must fit the surface it goes into.
  if (!pixels || width <= 0 || rows <= 0 || width > frameWidth_ || rows > frameHeight_) return DDERR_INVALIDPARAMS;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  HRESULT result = frame_->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(result)) return result;
  const size_t rowBytes = size_t(width) * size_t(BytesPerPixel());
  // The surface's pitch may exceed the packed row. A 720 pixel YUY2 row takes 1440 bytes; with a
  // pitch of 1536, row 1 is read at offset 1440 and written at 1536. A pitch too small for a row
  // is refused, as the copy would run past it.
  if (desc.lPitch < 0 || rowBytes > size_t(desc.lPitch)) {
    frame_->Unlock(nullptr);
    return DDERR_INVALIDPARAMS;
  }
  const auto* src = static_cast<const uint8_t*>(pixels);
  auto* dst = static_cast<uint8_t*>(desc.lpSurface);
  for (int y = 0; y < rows; ++y) std::memcpy(dst + size_t(y) * desc.lPitch, src + size_t(y) * rowBytes, rowBytes);
  // The surface must be unlocked before it can be the source of a blit.
  frame_->Unlock(nullptr);

  RECT whole{0, 0, width, rows};
  RECT src_rect = source ? *source : whole;
  RECT dst_rect = destination ? *destination : target_;
  result = primary_->Blt(&dst_rect, frame_, &src_rect, DDBLT_WAIT, nullptr);
  // Restore gives lost surfaces their memory back but not their pixels, so this frame is not drawn
  // again here; the next Render copies new ones.
  if (result == DDERR_SURFACELOST) {
    for (IDirectDrawSurface7* work : work_)
      if (work) result = work->Restore();
    result = primary_->Restore();
    result = frame_->Restore();
  }
  return result;
}

}  // namespace enhancer
