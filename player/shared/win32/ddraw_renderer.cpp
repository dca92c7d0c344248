/*
 * Sets up the DirectDraw surfaces for one window and copies YUY2 pictures into the source surface;
 * nothing here blits to the screen. Create builds everything in order and, on failure, calls
 * Release to drop whatever exists so far. UploadYuy2 does nothing until a source surface exists,
 * and it follows the format Create managed to get. The client rectangle is a stored screen
 * position, so UpdateClientRect has to run again after the window moves or changes size.
 */
#include "player/shared/win32/ddraw_renderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "storage/yuy2_converter.h"

namespace player {

namespace {

DDPIXELFORMAT Yuy2Format() {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_FOURCC;
  f.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
  return f;
}

DDPIXELFORMAT RgbFormat(DWORD bits, DWORD r, DWORD g, DWORD b) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = DDPF_RGB;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  return f;
}

// Clears the pointer as well, so releasing twice does nothing the second time.
template <typename T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

}  // namespace

CDDrawRenderer::CDDrawRenderer(bool withWorkSurface) : withWork_(withWorkSurface) {}

// Virtual calls do not reach derived classes from a destructor; the qualified name makes plain
// that only this class's Release runs.
CDDrawRenderer::~CDDrawRenderer() { CDDrawRenderer::Release(); }

// Needs ddraw_. Returns null on failure; otherwise the caller owns the surface's reference.
IDirectDrawSurface7* CDDrawRenderer::CreatePlain(int width, int height, const DDPIXELFORMAT& format) {
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddpfPixelFormat = format;
  IDirectDrawSurface7* surface = nullptr;
  if (FAILED(ddraw_->CreateSurface(&desc, &surface, nullptr))) return nullptr;
  return surface;
}

HRESULT CDDrawRenderer::Create(HWND window, int width, int height, bool yuy2, RgbKind rgb) {
  // A repeated Create starts from nothing, so no surface of the previous window leaks.
  Release();
  if (width <= 0 || height <= 0) return E_FAIL;
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&ddraw_), IID_IDirectDraw7, nullptr))) {
    ddraw_ = nullptr;
    return E_FAIL;
  }
  if (FAILED(ddraw_->SetCooperativeLevel(window, DDSCL_NORMAL))) {
    Release();
    return E_FAIL;
  }
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(ddraw_->CreateSurface(&desc, &primary_, nullptr))) {
    primary_ = nullptr;
    Release();
    return E_FAIL;
  }
  // A lock shows whether the display can be written and its depth.
  DDSURFACEDESC2 locked{};
  locked.dwSize = sizeof locked;
  if (FAILED(primary_->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
    Release();
    return E_FAIL;
  }
  // The depth is read from the lock's description and later picks the back surface's format: 32
  // bits gives RGB32, any other depth RGB 5-6-5.
  const DWORD primaryBits = locked.ddpfPixelFormat.dwRGBBitCount;
  primary_->Unlock(nullptr);

  sourceWidth_ = width;
  sourceHeight_ = height;
  const DDPIXELFORMAT rgb565 = RgbFormat(16, 0xF800, 0x07E0, 0x001F);
  const DDPIXELFORMAT rgb555 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F);
  if (yuy2) {
    source_ = CreatePlain(width, height, Yuy2Format());
    // When the driver refuses a YUY2 surface, an RGB one takes its place and this flag makes
    // UploadYuy2 convert each row.
    sourceIsYuy2_ = source_ != nullptr;
    if (!source_) source_ = CreatePlain(width, height, rgb565);
  } else {
    source_ = CreatePlain(width, height, rgb == kRgb555 ? rgb555 : rgb565);
    sourceIs555_ = rgb == kRgb555;
  }
  if (!source_) {
    Release();
    return E_FAIL;
  }
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  const DDPIXELFORMAT rgb32 = RgbFormat(32, 0xFF0000, 0xFF00, 0xFF);
  // A back surface that cannot be made does not fail Create; HasSurfaces then returns false.
  back_ = CreatePlain(screenW, screenH, primaryBits == 32 ? rgb32 : rgb565);
  if (withWork_) work_ = CreatePlain(screenW, screenH, rgb32);

  IDirectDrawClipper* clipper = nullptr;
  if (FAILED(ddraw_->CreateClipper(0, &clipper, nullptr)) || !clipper) {
    Release();
    return E_FAIL;
  }
  const bool clipped = SUCCEEDED(clipper->SetHWnd(0, window)) && SUCCEEDED(primary_->SetClipper(clipper));
  // SetClipper took its own reference, so dropping this one leaves the clipper alive exactly as
  // long as the primary needs it.
  clipper->Release();
  if (!clipped) {
    Release();
    return E_FAIL;
  }
  window_ = window;
  // Must be set before UpdateClientRect, which otherwise stores the whole screen.
  bound_ = true;
  UpdateClientRect();
  return 0;
}

// Surfaces go before the DirectDraw object that made them. The window handle and source size keep
// their old values; bound_ tells whether they are in use.
void CDDrawRenderer::Release() {
  SafeRelease(source_);
  SafeRelease(primary_);
  SafeRelease(back_);
  SafeRelease(clipper_);
  SafeRelease(work_);
  if (ddraw_) {
    ddraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
    SafeRelease(ddraw_);
  }
  sourceIsYuy2_ = false;
  bound_ = false;
}

void CDDrawRenderer::UpdateClientRect() {
  if (bound_ && window_) {
    GetClientRect(window_, &clientRect_);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    // The primary surface is addressed in screen coordinates: a 640 x 480 client area at (100, 50)
    // becomes (100, 50, 740, 530).
    OffsetRect(&clientRect_, origin.x, origin.y);
  } else {
    SetRect(&clientRect_, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  }
}

void CDDrawRenderer::RestoreIfLost() {
  if (source_ && source_->IsLost() == DDERR_SURFACELOST) {
    // Restore brings back the surface memory but not its content, so the picture has to be
    // uploaded again.
    source_->Restore();
    if (back_) back_->Restore();
    if (primary_) primary_->Restore();
  }
}

bool CDDrawRenderer::UploadYuy2(const uint8_t* frame, int width, int height) {
  if (!source_ || !frame) return false;
  // Picture sizes come from recordings: never copy past the surface.
  const int w = std::min(width, sourceWidth_), h = std::min(height, sourceHeight_);
  if (w <= 0 || h <= 0) return false;
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof desc;
  // Does not wait for a busy surface: the upload is given up and false returned rather than
  // stalling the caller.
  if (FAILED(source_->Lock(nullptr, &desc, DDLOCK_DONOTWAIT | DDLOCK_WRITEONLY, nullptr))) return false;
  auto* dst = static_cast<uint8_t*>(desc.lpSurface);
  // Source rows are stepped by the picture's full width, not the clipped one: a 720-pixel picture
  // on a 704-pixel surface copies 1408 bytes of each 1440.
  const size_t rowBytes = static_cast<size_t>(width) * 2;
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = frame + static_cast<size_t>(y) * rowBytes;
    // The surface's pitch can be larger than its visible row, so rows are placed by lPitch.
    uint8_t* out = dst + static_cast<size_t>(y) * desc.lPitch;
    if (sourceIsYuy2_) {
      std::memcpy(out, src, static_cast<size_t>(w) * 2);
    } else {
      // An RGB source surface gets converted pixels, not raw YUY2.
      storage::CYuy2Converter::Shared().RowToRgb565(src, reinterpret_cast<uint16_t*>(out), w);
      if (sourceIs555_) {
        auto* px = reinterpret_cast<uint16_t*>(out);
        // The shift moves red and green down one bit and the mask drops green's lowest bit; blue
        // stays in place. White 0xFFFF becomes 0x7FFF, pure green 0x07E0 becomes 0x03E0.
        for (int x = 0; x < w; ++x) px[x] = static_cast<uint16_t>(((px[x] >> 1) & 0x7FE0) | (px[x] & 0x001F));
      }
    }
  }
  source_->Unlock(nullptr);
  return true;
}

}  // namespace player
