// The GDI ownership types: what they draw into, what they select back, and
// that every handle they own is gone after them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>

#include "framework/gdi.h"

namespace {

// GetObjectType answers 0 for a handle that no longer names an object.
bool Alive(HGDIOBJ handle) { return GetObjectType(handle) != 0; }

// The negative height makes the top row come first in memory, so pixel (x, y) sits at (y * width +
// x) * 4. Passing 0, 0 gives a header that no bitmap can be made from, which the failure tests
// use.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// One way to make an 8 by 6 bitmap, with the colour to fill it with. The factory runs inside the
// loop, after the context exists.
struct BitmapCase {
  const char* name;
  std::function<framework::Bitmap(HDC screen)> make;
  COLORREF fill;
  COLORREF expected;  // what GetPixel reads back
  void** bits;        // where a DIB section's pixels are, else null
};

TEST(MemoryDc, DrawsIntoItsBitmapAndReleasesEverything) {
  void* dibBits = nullptr;
  const BitmapCase cases[] = {
      {"compatible", [](HDC screen) { return framework::Bitmap::Compatible(screen, 8, 6); }, RGB(0, 255, 0),
       RGB(0, 255, 0), nullptr},
      {"monochrome", [](HDC) { return framework::Bitmap::Monochrome(8, 6); }, RGB(255, 255, 255), RGB(255, 255, 255),
       nullptr},
      {"dib section", [&](HDC) { return framework::Bitmap::DibSection(nullptr, TopDown32(8, 6), &dibBits); },
       RGB(10, 200, 30), RGB(10, 200, 30), &dibBits},
  };
  // The compatible bitmap is made from the screen's context: one made from a fresh memory context
  // would be monochrome, and the green fill would not read back as green.
  const framework::ClientDc screen(nullptr);
  ASSERT_TRUE(screen);
  for (const BitmapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Raw copies of the handles outlive the owners in the inner block, so their deletion can be
    // checked afterwards.
    HBITMAP bitmap = nullptr;
    HDC dcHandle = nullptr;
    HGDIOBJ original = nullptr;
    {
      framework::MemoryDc dc(screen);
      ASSERT_TRUE(dc);
      dcHandle = dc;
      // A new memory context starts with a small default bitmap selected. It is noted here to show
      // that SelectBitmap really put another one in its place.
      original = GetCurrentObject(dc, OBJ_BITMAP);
      ASSERT_TRUE(dc.SelectBitmap(c.make(screen)));
      ASSERT_TRUE(dc.HasBitmap());
      bitmap = dc.BitmapHandle();
      EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), bitmap);
      EXPECT_NE(bitmap, original);
      {
        const framework::Brush brush = framework::Brush::Solid(c.fill);
        const RECT all{0, 0, 8, 6};
        FillRect(dc, &all, brush);
      }
      // GDI may batch drawing calls. The batch has to be flushed before the section's memory is
      // read directly, or the fill might not be there yet.
      GdiFlush();
      // (7, 5) is the last pixel of the 8 by 6 area, so a fill that fell short would show here.
      EXPECT_EQ(GetPixel(dc, 7, 5), c.expected);
      if (c.bits) {
        // The caller sees the pixels at *bits: blue, green, red, unused.
        ASSERT_NE(*c.bits, nullptr);
        // Row 5, column 7 at 4 bytes a pixel: (5 * 8 + 7) * 4 = 188, the last pixel of the 192
        // bytes. 32-bit rows need no padding.
        const auto* p = static_cast<const uint8_t*>(*c.bits) + (5 * 8 + 7) * 4;
        // The fill was RGB(10, 200, 30), so the bytes run in the reverse order: 30, 200, 10.
        EXPECT_EQ(p[0], 30);
        EXPECT_EQ(p[1], 200);
        EXPECT_EQ(p[2], 10);
      }
      EXPECT_TRUE(Alive(bitmap));
      EXPECT_TRUE(Alive(dcHandle));
    }
    EXPECT_FALSE(Alive(bitmap));
    EXPECT_FALSE(Alive(dcHandle));
  }
}

TEST(MemoryDc, ASecondBitmapReplacesTheFirstAndTheOriginalComesBack) {
  framework::MemoryDc dc(nullptr);
  ASSERT_TRUE(dc);
  const HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
  ASSERT_TRUE(dc.SelectBitmap(framework::Bitmap::Monochrome(4, 4)));
  // Kept as a plain handle, because the next SelectBitmap deletes the bitmap behind it.
  const HBITMAP first = dc.BitmapHandle();
  ASSERT_TRUE(dc.SelectBitmap(framework::Bitmap::Monochrome(2, 2)));
  const HBITMAP second = dc.BitmapHandle();
  EXPECT_FALSE(Alive(first));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), second);
  // A bitmap that cannot be had leaves the context without one of its own,
  // drawing into the bitmap it was made with.
  EXPECT_FALSE(dc.SelectBitmap(framework::Bitmap()));
  EXPECT_FALSE(dc.HasBitmap());
  EXPECT_FALSE(Alive(second));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BITMAP), original);
}

TEST(Bitmap, ADibSectionThatCannotBeMadeHoldsNothing) {
  // Starts as a non-null value, so that finding null afterwards proves DibSection cleared it on
  // failure.
  void* bits = reinterpret_cast<void*>(1);
  const framework::Bitmap none = framework::Bitmap::DibSection(nullptr, TopDown32(0, 0), &bits);
  EXPECT_FALSE(none);
  EXPECT_EQ(bits, nullptr);
  // An empty bitmap does not spoil the context: it is valid but has no bitmap of its own.
  framework::MemoryDc dc(nullptr, framework::Bitmap::DibSection(nullptr, TopDown32(0, 0), &bits));
  EXPECT_TRUE(dc);
  EXPECT_FALSE(dc.HasBitmap());
}

TEST(SelectedObject, SelectsTheOldObjectBackBeforeItsObjectIsDeleted) {
  framework::MemoryDc dc(nullptr);
  ASSERT_TRUE(dc);
  const HGDIOBJ stock = GetCurrentObject(dc, OBJ_BRUSH);
  HBRUSH handle = nullptr;
  {
    const framework::Brush brush = framework::Brush::Solid(RGB(1, 2, 3));
    handle = brush;
    // Declared after the brush and therefore destroyed before it: the old brush is back in the
    // context by the time this one is deleted. Swapping the two declarations would delete a brush
    // that is still selected.
    const framework::SelectedObject selection(dc, brush);
    EXPECT_TRUE(selection.Selected());
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), handle);
  }
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), stock);
  EXPECT_FALSE(Alive(handle));
  // Nothing to select: nothing is changed or restored.
  const framework::SelectedObject nothing(dc, nullptr);
  EXPECT_FALSE(nothing.Selected());
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), stock);
}

// Follows two brushes through move construction, move assignment and Release. A moved-from owner
// tests false and can be assigned to again.
TEST(GdiObject, OwnershipMovesAndOnlyTheLastOwnerDeletes) {
  framework::Brush a = framework::Brush::Solid(RGB(9, 9, 9));
  const HBRUSH handle = a;
  framework::Brush b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(b.Get(), handle);
  a = framework::Brush::Solid(RGB(8, 8, 8));
  const HBRUSH other = a;
  b = std::move(a);  // the first brush goes, the second moves over
  EXPECT_FALSE(Alive(handle));
  EXPECT_TRUE(Alive(other));
  // Release gives the handle up without deleting it, so the test has to delete it itself.
  const HBRUSH released = b.Release();
  EXPECT_FALSE(b);
  EXPECT_TRUE(Alive(released));
  DeleteObject(released);

  framework::Dc owned(CreateCompatibleDC(nullptr));
  const HDC dcHandle = owned;
  framework::Dc moved = std::move(owned);
  EXPECT_FALSE(owned);
  // Reset deletes the context now, not at the end of the scope; the emptied owner has nothing left
  // to delete.
  moved.Reset();
  EXPECT_FALSE(Alive(dcHandle));
}

// A window that paints itself with a PaintDc.
struct Painted {
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_PAINT) {
      ++paints;
      const framework::PaintDc dc(window);
      // The temporary brush lives until the full expression ends, so it still exists while
      // FillRect uses it.
      if (dc) FillRect(dc, &dc.Area(), framework::Brush::Solid(RGB(200, 40, 90)));
      return 0;
    }
    return DefWindowProcA(window, message, wp, lp);
  }
  // Static because the window procedure is a plain callback with no object to count in.
  static int paints;
};
int Painted::paints = 0;

TEST(PaintDc, EndsThePaintSoTheWindowIsValidAgain) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = Painted::Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "FrameworkGdiTestWindow";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND window = CreateWindowExA(0, wc.lpszClassName, "gdi", WS_POPUP | WS_VISIBLE, 40, 40, 64, 48, nullptr, nullptr,
                                wc.hInstance, nullptr);
  ASSERT_TRUE(window);
  // Counting starts here, whatever creating the visible window may have painted.
  Painted::paints = 0;
  InvalidateRect(window, nullptr, FALSE);
  // UpdateWindow sends WM_PAINT straight to the procedure when part of the window is invalid, so
  // the test needs no message loop.
  UpdateWindow(window);
  EXPECT_EQ(Painted::paints, 1);
  // Without EndPaint the window would stay invalid and be painted again.
  RECT pending;
  EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));
  // With nothing invalid, UpdateWindow sends no message and the count stays at 1.
  UpdateWindow(window);
  EXPECT_EQ(Painted::paints, 1);
  {
    // The inner block releases the window's context before the window is destroyed.
    const framework::ClientDc dc(window);
    ASSERT_TRUE(dc);
    EXPECT_EQ(GetPixel(dc, 10, 10), RGB(200, 40, 90));
  }
  DestroyWindow(window);
  // A class can be unregistered only once no window of it is left, hence after DestroyWindow.
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

}  // namespace
