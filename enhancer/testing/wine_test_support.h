// Helpers of the enhancer's Windows tests: pumping messages while waiting,
// and holding a window on screen for a screenshot (ENHANCER_TEST_HOLD_MS).
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace enhancer::testing {

inline void Pump(int ms) {
  const DWORD end = ::GetTickCount() + DWORD(ms);
  do {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::Sleep(5);
  } while (LONG(end - ::GetTickCount()) > 0);
}

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  const DWORD end = ::GetTickCount() + DWORD(timeoutMs);
  while (!done()) {
    if (LONG(end - ::GetTickCount()) <= 0) return false;
    Pump(10);
  }
  return true;
}

// Keeps pumping for ENHANCER_TEST_HOLD_MS milliseconds (default 0), after
// saying what is on screen, so that `import -window root` can take it.
inline void HoldForScreenshot(const char* what) {
  const char* hold = std::getenv("ENHANCER_TEST_HOLD_MS");
  if (!hold) return;
  std::printf("HOLD %s\n", what);
  std::fflush(stdout);
  Pump(std::atoi(hold));
}

// The colour on screen at a point of a window's client area.
inline COLORREF ScreenPixel(HWND window, int x, int y) {
  POINT p{x, y};
  ::ClientToScreen(window, &p);
  HDC screen = ::GetDC(nullptr);
  const COLORREF colour = ::GetPixel(screen, p.x, p.y);
  ::ReleaseDC(nullptr, screen);
  return colour;
}

inline bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

}  // namespace enhancer::testing
