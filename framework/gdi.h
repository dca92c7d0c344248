#pragma once
// Ownership types for GDI handles: each one releases its handle the way the
// handle was obtained (DeleteObject, DeleteDC, ReleaseDC, EndPaint), and an
// object selected into a device context is deselected before either of them
// goes. All are move-only; a moved-from or failed object holds null and
// releases nothing.
#include <windows.h>

#include <utility>

namespace framework {

// A brush, pen, font or bitmap, deleted with DeleteObject. Do not let it go
// while it is still selected into a device context: hold the selection in a
// SelectedObject declared after it, so that the selection ends first.
template <typename Handle>
class GdiObject {
 public:
  GdiObject() = default;
  explicit GdiObject(Handle handle) : handle_(handle) {}
  ~GdiObject() { Reset(); }
  GdiObject(GdiObject&& other) noexcept : handle_(other.Release()) {}
  GdiObject& operator=(GdiObject&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  Handle Get() const { return handle_; }
  operator Handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Gives up ownership without deleting.
  Handle Release() { return std::exchange(handle_, nullptr); }
  void Reset(Handle handle = nullptr) {
    if (handle_) ::DeleteObject(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

class Brush : public GdiObject<HBRUSH> {
 public:
  using GdiObject::GdiObject;
  static Brush Solid(COLORREF colour) { return Brush(::CreateSolidBrush(colour)); }
};

class Bitmap : public GdiObject<HBITMAP> {
 public:
  using GdiObject::GdiObject;
  // A bitmap in the format of the device the context draws on.
  static Bitmap Compatible(HDC dc, int width, int height) {
    return Bitmap(::CreateCompatibleBitmap(dc, width, height));
  }
  // One bit a pixel (masks).
  static Bitmap Monochrome(int width, int height) { return Bitmap(::CreateBitmap(width, height, 1, 1, nullptr)); }
  // A device-independent bitmap whose pixels the caller reads and writes at
  // *bits (null when creation failed). Call GdiFlush before reading pixels
  // that GDI drew.
  static Bitmap DibSection(HDC dc, const BITMAPINFO& info, void** bits) {
    *bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!*bits && dib) {
      ::DeleteObject(dib);
      dib = nullptr;
    }
    return Bitmap(dib);
  }
};

// Selects an object into a device context and selects the previous one back
// when it goes out of scope.
class SelectedObject {
 public:
  SelectedObject() = default;
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc) {
    const HGDIOBJ previous = dc && object ? ::SelectObject(dc, object) : nullptr;
    // SelectObject reports failure as null, and as HGDI_ERROR for regions.
    previous_ = previous == HGDI_ERROR ? nullptr : previous;
  }
  ~SelectedObject() { Restore(); }
  SelectedObject(SelectedObject&& other) noexcept
      : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
  SelectedObject& operator=(SelectedObject&& other) noexcept {
    if (this != &other) {
      Restore();
      dc_ = std::exchange(other.dc_, nullptr);
      previous_ = std::exchange(other.previous_, nullptr);
    }
    return *this;
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

  // False when the selection failed (nothing will be restored).
  bool Selected() const { return previous_ != nullptr; }
  // Selects the previous object back now.
  void Restore() {
    if (dc_ && previous_) ::SelectObject(dc_, previous_);
    previous_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A device context deleted with DeleteDC: one made by CreateDC or
// CreateCompatibleDC, or handed over by the print dialog.
class Dc {
 public:
  Dc() = default;
  explicit Dc(HDC dc) : dc_(dc) {}
  ~Dc() { Reset(); }
  Dc(Dc&& other) noexcept : dc_(other.Release()) {}
  Dc& operator=(Dc&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  HDC Get() const { return dc_; }
  operator HDC() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  HDC Release() { return std::exchange(dc_, nullptr); }
  void Reset(HDC dc = nullptr) {
    if (dc_) ::DeleteDC(dc_);
    dc_ = dc;
  }

 private:
  HDC dc_ = nullptr;
};

// The device context of a window's client area (GetDC / ReleaseDC); the
// screen's when the window is null.
class ClientDc {
 public:
  explicit ClientDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  ~ClientDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  ClientDc(const ClientDc&) = delete;
  ClientDc& operator=(const ClientDc&) = delete;

  HDC Get() const { return dc_; }
  operator HDC() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of a WM_PAINT (BeginPaint / EndPaint). EndPaint must
// come before anything else draws into the window, so keep it in a scope of
// its own.
class PaintDc {
 public:
  explicit PaintDc(HWND window) : window_(window) { dc_ = ::BeginPaint(window, &paint_); }
  ~PaintDc() {
    if (dc_) ::EndPaint(window_, &paint_);
  }
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;

  HDC Get() const { return dc_; }
  operator HDC() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  const RECT& Area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  HDC dc_ = nullptr;
  PAINTSTRUCT paint_{};
};

// A memory device context (CreateCompatibleDC / DeleteDC), optionally
// drawing into a bitmap of its own. At destruction the bitmap is selected
// out, then deleted, then the context is deleted.
class MemoryDc {
 public:
  // Compatible with `dc`, or with the screen when it is null.
  explicit MemoryDc(HDC compatibleWith) : dc_(::CreateCompatibleDC(compatibleWith)) {}
  MemoryDc(HDC compatibleWith, Bitmap bitmap) : MemoryDc(compatibleWith) { SelectBitmap(std::move(bitmap)); }
  // Members go in reverse order: selection, bitmap, context.
  ~MemoryDc() = default;
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;

  // Takes the bitmap and draws into it from now on; a bitmap selected before
  // is selected out and deleted. False (and the bitmap deleted) when the
  // context or the bitmap is missing or the selection fails.
  bool SelectBitmap(Bitmap bitmap) {
    selection_.Restore();
    bitmap_ = std::move(bitmap);
    if (dc_ && bitmap_) selection_ = SelectedObject(dc_, bitmap_);
    if (!selection_.Selected()) bitmap_.Reset();
    return static_cast<bool>(bitmap_);
  }

  HDC Get() const { return dc_; }
  operator HDC() const { return dc_; }
  explicit operator bool() const { return static_cast<bool>(dc_); }
  // The context exists and draws into a bitmap of its own.
  bool HasBitmap() const { return dc_ && bitmap_; }
  HBITMAP BitmapHandle() const { return bitmap_; }

 private:
  Dc dc_;
  Bitmap bitmap_;
  SelectedObject selection_;
};

}  // namespace framework
