// Skin buttons and bitmap sliders from QNRes.dll in a window of their own:
// the four states drawn, transparent corners, black areas that take no
// click, commands, slider drags and positions beyond 16 bits; and the
// DirectDraw frame renderer showing YUY2 frames (colour bars, and 'INT$'
// frames decoded by "decode.dll").
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "enhancer/testing/wine_test_support.h"
#include "enhancer/win32/ddraw_frame_renderer.h"
#include "enhancer/win32/decode_dll_loader.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_button.h"
#include "enhancer/win32/skin_paint.h"
#include "enhancer/win32/xslider_ctrl.h"
#include "framework/gdi.h"
#include "fixtures/mpeg4_samples.h"
#include "storage/vol_header.h"

namespace enhancer {
namespace {

using testing::HoldForScreenshot;
using testing::Near;
using testing::Pump;
using testing::PumpUntil;
using testing::ScreenPixel;

constexpr COLORREF kBackground = RGB(44, 52, 66);

struct ButtonLayout {
  UINT id;
  const char* stem;
  RECT rect;
  const char* caption;
};

// Buttons of the window: ids and places.
const ButtonLayout kButtons[] = {
    {2001, "IDB_PLAY4PLAY", {20, 40, 68, 80}, "normal"},     {2002, "IDB_SAVEVIDEO", {110, 36, 174, 84}, "pressed"},
    {2003, "IDB_ZOOMIN", {210, 40, 250, 80}, "hover"},       {2004, "IDB_PLAY3PAUSE", {300, 40, 348, 80}, "latched"},
    {2005, "IDB_RETURN", {390, 36, 454, 84}, "unavailable"}, {2006, "IDB_EXIT", {500, 44, 532, 76}, "exit"},
    {2007, "IDB_SHARPEN", {560, 48, 654, 72}, "text"},
};

// A window that paints a background, tracks and skin buttons, relays the
// mouse to the buttons and records commands and scroll messages.
class SkinTestWindow : public framework::CWnd {
 public:
  struct Scroll {
    int code;
    int wordPosition;     // the position as wParam's high word carries it
    int controlPosition;  // the position read from the control
    HWND slider;
  };

  bool Create(HMODULE skin) {
    skin_ = skin;
    if (!RegisterWindowClass("EnhancerSkinTestWindow", 0, nullptr, nullptr, nullptr)) return false;
    RECT r{30, 30, 30 + 700, 30 + 420};
    AdjustWindowRect(&r, WS_OVERLAPPED | WS_CAPTION, FALSE);
    if (!CreateEx(0, "EnhancerSkinTestWindow", "Skin buttons and sliders (QNRes.dll)",
                  WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, r, nullptr, 0))
      return false;
    for (const ButtonLayout& layout : kButtons) {
      auto button = std::make_unique<CSkinButton>();
      button->Create(hwnd_, skin, layout.rect, layout.rect, layout.id);
      button->SetBitmapStem(layout.stem);
      buttons.push_back(std::move(button));
    }
    buttons[3]->SetLatched(TRUE);
    buttons[4]->Enable(FALSE);
    bigSlider.Create(0x10018, kBigTrack, this, 3001, TRUE);
    bigSlider.SetRange(0, 3600000);  // an hour in milliseconds
    bigSlider.SetBitmaps("IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW", RECT{0, 0, 16, 24}, skin);
    smallSlider.Create(0x10018, kSmallTrack, this, 3002, TRUE);
    smallSlider.SetRange(-100, 100);
    smallSlider.SetBitmaps("IDB_SLIDERCTRLSMALL_UP", "IDB_SLIDERCTRLSMALL_DW", RECT{0, 0, 10, 16}, skin);
    emptySlider.Create(0x10018, kEmptyTrack, this, 3003, TRUE);
    emptySlider.SetRange(0, 0);  // a file of one record
    emptySlider.SetBitmaps("IDB_SLIDERCTRLBIG_UP", "IDB_SLIDERCTRLBIG_DW", RECT{0, 0, 16, 24}, skin);
    ::UpdateWindow(hwnd_);
    return true;
  }

  static constexpr RECT kBigTrack{20, 200, 612, 224};
  static constexpr RECT kSmallTrack{20, 270, 140, 286};
  static constexpr RECT kEmptyTrack{20, 320, 220, 344};

  std::vector<std::unique_ptr<CSkinButton>> buttons;
  CXSliderCtrl bigSlider, smallSlider, emptySlider;
  std::vector<UINT> commands;
  std::vector<Scroll> scrolls;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    const int x = static_cast<short>(LOWORD(lp)), y = static_cast<short>(HIWORD(lp));
    switch (msg) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return 1;
      case WM_LBUTTONDOWN:
        for (auto& b : buttons) b->OnLButtonDown(UINT(wp), x, y);
        return 0;
      case WM_LBUTTONUP:
        for (auto& b : buttons) b->OnLButtonUp(UINT(wp), x, y);
        return 0;
      case WM_MOUSEMOVE:
        for (auto& b : buttons) b->OnMouseMove(UINT(wp), x, y);
        return 0;
      case WM_COMMAND:
        commands.push_back(LOWORD(wp));
        return 0;
      case WM_HSCROLL:
        scrolls.push_back({LOWORD(wp), HIWORD(wp), CXSliderCtrl::PositionOf(HWND(lp)), HWND(lp)});
        return 0;
      default:
        return framework::CWnd::WindowProc(msg, wp, lp);
    }
  }

 private:
  void Paint() {
    const framework::PaintDc dc(hwnd_);
    RECT client;
    GetClientRect(&client);
    framework::MemoryDc memory(dc, framework::Bitmap::Compatible(dc, client.right, client.bottom));
    ::FillRect(memory, &client, framework::Brush::Solid(kBackground));
    ::SetBkMode(memory, TRANSPARENT);
    ::SetTextColor(memory, RGB(196, 206, 220));
    for (const ButtonLayout& layout : kButtons)
      ::TextOutA(memory, layout.rect.left, layout.rect.bottom + 6, layout.caption, lstrlenA(layout.caption));
    const char* labels[] = {"Position (0 to 3,600,000 ms)", "Brightness (-100 to 100)", "One record (0 to 0)"};
    const RECT tracks[] = {kBigTrack, kSmallTrack, kEmptyTrack};
    const char* bitmaps[] = {"IDB_SLIDERPLAYING", "IDB_SLIDERBRIGHTNESS", "IDB_SLIDERPLAYING"};
    for (int i = 0; i < 3; ++i) {
      ::TextOutA(memory, tracks[i].left, tracks[i].top - 20, labels[i], lstrlenA(labels[i]));
      DrawSkinBitmapOpaque(memory, tracks[i], SkinBitmap(skin_, bitmaps[i]));
    }
    for (auto& b : buttons) b->Paint(memory);
    ::BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
  }

  HMODULE skin_ = nullptr;
};

class SkinControls : public ::testing::Test {
 protected:
  void SetUp() override {
    skin_ = ::LoadLibraryA((RunningProgramFolder() + "QNRes.dll").c_str());
    ASSERT_NE(skin_, nullptr);
    ASSERT_TRUE(window_.Create(skin_));
    Pump(200);
  }
  void TearDown() override {
    window_.DestroyWindow();
    if (skin_) ::FreeLibrary(skin_);
  }
  void Mouse(UINT msg, int x, int y, WPARAM flags = 0, HWND to = nullptr) {
    ::SendMessageA(to ? to : window_.GetSafeHwnd(), msg, flags, MAKELPARAM(x, y));
    Pump(30);
  }
  CSkinButton& Button(int i) { return *window_.buttons[size_t(i)]; }
  POINT Centre(int i) {
    const RECT& r = Button(i).Rect();
    return {(r.left + r.right) / 2, r.bottom - 4};
  }

  HMODULE skin_ = nullptr;
  SkinTestWindow window_;
};

TEST_F(SkinControls, ButtonsDrawTheirStatesAndTakeClicksOffBlack) {
  // Transparent corners show the window's background; the face shows the bitmap.
  for (int i = 0; i < 7; ++i) {
    const RECT& r = Button(i).Rect();
    EXPECT_TRUE(Near(ScreenPixel(window_, r.left, r.top), kBackground, 2)) << i;
    EXPECT_EQ(ScreenPixel(window_, r.left, (r.top + r.bottom) / 2), RGB(0, 0, 0)) << i;
  }
  EXPECT_EQ(Button(3).CurrentBitmap(), "IDB_PLAY3PAUSE_DW");  // latched: DW at rest
  EXPECT_EQ(Button(4).CurrentBitmap(), "IDB_RETURN_UN");

  // Hover over ZOOMIN, press SAVEVIDEO and keep it pressed for the picture.
  const POINT zoom = Centre(2), save = Centre(1);
  Mouse(WM_MOUSEMOVE, zoom.x, zoom.y);
  EXPECT_EQ(Button(2).CurrentBitmap(), "IDB_ZOOMIN_ON");
  Mouse(WM_LBUTTONDOWN, save.x, save.y, MK_LBUTTON);
  EXPECT_EQ(Button(1).CurrentBitmap(), "IDB_SAVEVIDEO_DW");
  EXPECT_EQ(Button(2).CurrentBitmap(), "IDB_ZOOMIN_ON");
  Pump(100);
  const COLORREF pressedFace = ScreenPixel(window_, Button(1).Rect().left + 4, Centre(1).y);
  HoldForScreenshot("skin buttons: normal, pressed, hover, latched, unavailable");
  Mouse(WM_LBUTTONUP, save.x, save.y);
  Pump(100);
  EXPECT_NE(ScreenPixel(window_, Button(1).Rect().left + 4, Centre(1).y), pressedFace);  // back at rest
  ASSERT_EQ(window_.commands, std::vector<UINT>{2002});

  // A press on the black ring, a press released outside, a disabled button:
  // no command.
  const RECT& play = Button(0).Rect();
  Mouse(WM_LBUTTONDOWN, play.left, (play.top + play.bottom) / 2, MK_LBUTTON);
  EXPECT_EQ(Button(0).GetState(), SkinButtonState::kNormal);
  Mouse(WM_LBUTTONUP, play.left, (play.top + play.bottom) / 2);
  Mouse(WM_LBUTTONDOWN, Centre(0).x, Centre(0).y, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, 680, 10, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, 680, 10);
  Mouse(WM_LBUTTONDOWN, Centre(4).x, Centre(4).y, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(4).x, Centre(4).y);
  EXPECT_EQ(window_.commands, std::vector<UINT>{2002});
  // The latched button shows UP while pressed and sends its command.
  Mouse(WM_LBUTTONDOWN, Centre(3).x, Centre(3).y, MK_LBUTTON);
  EXPECT_EQ(Button(3).CurrentBitmap(), "IDB_PLAY3PAUSE_UP");
  Mouse(WM_LBUTTONUP, Centre(3).x, Centre(3).y);
  EXPECT_EQ(Button(3).CurrentBitmap(), "IDB_PLAY3PAUSE_DW");
  EXPECT_EQ(window_.commands, (std::vector<UINT>{2002, 2004}));
  // Enabled again, the unavailable button takes clicks.
  Button(4).Enable(TRUE);
  Mouse(WM_LBUTTONDOWN, Centre(4).x, Centre(4).y, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(4).x, Centre(4).y);
  EXPECT_EQ(window_.commands, (std::vector<UINT>{2002, 2004, 2005}));
}

TEST_F(SkinControls, SlidersDragAndReportPositionsBeyondSixteenBits) {
  CXSliderCtrl& big = window_.bigSlider;
  big.SetPos(1800000);
  Pump(50);
  const int trackWidth = big.TrackRect().right - big.TrackRect().left;
  EXPECT_EQ(big.ThumbRect().left, big.TrackRect().left + trackWidth / 2 - 8);
  big.SetPos(5000000);  // clamped to the end of the range
  EXPECT_EQ(big.GetPos(), 3600000);
  EXPECT_EQ(big.ThumbRect().left, big.TrackRect().right - 8);

  // Press at the track's left end, drag to its right end, release.
  window_.scrolls.clear();
  const RECT track = big.TrackRect();
  Mouse(WM_LBUTTONDOWN, track.left, 12, MK_LBUTTON, big);
  EXPECT_EQ(big.GetPos(), 0);
  Mouse(WM_MOUSEMOVE, (track.left + track.right) / 3, 12, MK_LBUTTON, big);
  Mouse(WM_MOUSEMOVE, track.right, 12, MK_LBUTTON, big);
  HoldForScreenshot("sliders: position slider dragged to its end");
  Mouse(WM_LBUTTONUP, track.right, 12, 0, big);
  Pump(50);
  ASSERT_EQ(window_.scrolls.size(), 4u);
  // Each message carries the position before the step: 3,600,000, 0, 1,200,000-ish, then the end.
  EXPECT_EQ(window_.scrolls[0].code, SB_THUMBTRACK);
  EXPECT_EQ(window_.scrolls[3].code, SB_ENDSCROLL);
  EXPECT_EQ(window_.scrolls[3].controlPosition, 3600000);
  // The 16 bits of wParam cannot carry it; the control can.
  EXPECT_NE(window_.scrolls[3].wordPosition, 3600000);
  EXPECT_FALSE(big.IsDragging());

  // The small slider: a press in the middle gives 0; the range ends give -100 and 100.
  CXSliderCtrl& slider = window_.smallSlider;
  const RECT st = slider.TrackRect();
  Mouse(WM_LBUTTONDOWN, (st.left + st.right) / 2, 8, MK_LBUTTON, slider);
  Mouse(WM_LBUTTONUP, (st.left + st.right) / 2, 8, 0, slider);
  EXPECT_EQ(slider.GetPos(), 0);
  Mouse(WM_LBUTTONDOWN, st.left, 8, MK_LBUTTON, slider);
  Mouse(WM_LBUTTONUP, st.left, 8, 0, slider);
  EXPECT_EQ(slider.GetPos(), -100);
  Mouse(WM_LBUTTONDOWN, st.right, 8, MK_LBUTTON, slider);
  Mouse(WM_LBUTTONUP, st.right, 8, 0, slider);
  EXPECT_EQ(slider.GetPos(), 100);

  // Range 0..0: every press and position stays at 0, the thumb at the left.
  CXSliderCtrl& empty = window_.emptySlider;
  empty.SetPos(7);
  Mouse(WM_LBUTTONDOWN, 150, 12, MK_LBUTTON, empty);
  Mouse(WM_LBUTTONUP, 150, 12, 0, empty);
  EXPECT_EQ(empty.GetPos(), 0);
  EXPECT_EQ(empty.ThumbRect().left, empty.TrackRect().left - 8);

  // Disabled: no drag, no message.
  window_.scrolls.clear();
  slider.EnableSlider(FALSE);
  Mouse(WM_LBUTTONDOWN, st.left, 8, MK_LBUTTON, slider);
  Mouse(WM_LBUTTONUP, st.left, 8, 0, slider);
  EXPECT_TRUE(window_.scrolls.empty());
  EXPECT_EQ(slider.GetPos(), 100);
}

// ---- frame renderer ----

LRESULT CALLBACK PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return ::DefWindowProcA(w, m, wp, lp); }

HWND VideoWindow(int x, int y, int width, int height, const char* title) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "EnhancerRendererTest";
  wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  ::RegisterClassA(&wc);
  RECT r{x, y, x + width, y + height};
  ::AdjustWindowRect(&r, WS_OVERLAPPED | WS_CAPTION, FALSE);
  HWND w = ::CreateWindowExA(0, wc.lpszClassName, title, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
  ::UpdateWindow(w);
  Pump(100);
  return w;
}

struct Bar {
  uint8_t y, u, v;
  COLORREF rgb;
};
// Full-range-looking bars in BT.601 video levels.
const Bar kBars[] = {
    {235, 128, 128, RGB(255, 255, 255)}, {210, 16, 146, RGB(255, 255, 0)},  {170, 166, 16, RGB(0, 255, 255)},
    {145, 54, 34, RGB(0, 255, 0)},       {106, 202, 222, RGB(255, 0, 255)}, {81, 90, 240, RGB(255, 0, 0)},
    {41, 240, 110, RGB(0, 0, 255)},      {16, 128, 128, RGB(0, 0, 0)},
};

std::vector<uint8_t> ColourBars(int width, int height) {
  std::vector<uint8_t> frame(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      const Bar& b = kBars[x * 8 / width];
      uint8_t* p = &frame[(size_t(y) * width + x) * 2];
      p[0] = b.y;
      p[1] = b.u;
      p[2] = b.y;
      p[3] = b.v;
    }
  return frame;
}

TEST(FrameRenderer, ShowsYuy2FramesAndRefusesOversizedOnes) {
  HWND window = VideoWindow(760, 60, 352, 288, "DirectDraw frame renderer (YUY2)");
  CDDrawFrameRenderer renderer;
  EXPECT_EQ(renderer.Create(window, 352, 288, 1), 1);  // skip: nothing made
  EXPECT_FALSE(renderer.HasSurfaces());
  ASSERT_EQ(renderer.Create(window, 352, 288), 0);
  EXPECT_EQ(renderer.BytesPerPixel(), 2);
  const std::vector<uint8_t> bars = ColourBars(352, 288);
  ASSERT_EQ(renderer.Render(bars.data(), 352, 288, nullptr, nullptr), DD_OK);
  Pump(100);
  for (int i = 0; i < 8; ++i) {
    const int x = 352 * i / 8 + 22;
    EXPECT_TRUE(Near(ScreenPixel(window, x, 144), kBars[i].rgb, 40))
        << "bar " << i << " shows " << std::hex << ScreenPixel(window, x, 144);
  }
  HoldForScreenshot("frame renderer: YUY2 colour bars");

  // A frame larger than the surface: refused, nothing drawn over the bars.
  const std::vector<uint8_t> big = ColourBars(720, 576);
  EXPECT_EQ(renderer.Render(big.data(), 720, 288, nullptr, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(renderer.Render(big.data(), 352, 289, nullptr, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(renderer.Render(nullptr, 352, 288, nullptr, nullptr), DDERR_INVALIDPARAMS);

  // Magenta as a value of the primary's format (32 bits on this display).
  EXPECT_EQ(CDDrawFrameRenderer::ColorToSurfaceValue(renderer.Primary(), RGB(255, 0, 255)), 0xFF00FF);

  // An RGB32 renderer copies 2,880 bytes a row of a 720-wide frame.
  CDDrawFrameRenderer rgb;
  rgb.SetPixelType(CDDrawFrameRenderer::kRgb32);
  ASSERT_EQ(rgb.Create(window, 720, 576), 0);
  EXPECT_EQ(rgb.BytesPerPixel(), 4);
  std::vector<uint8_t> green(size_t(720) * 576 * 4);
  for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = 200;
  ASSERT_EQ(rgb.Render(green.data(), 720, 576, nullptr, nullptr), DD_OK);
  Pump(50);
  EXPECT_TRUE(Near(ScreenPixel(window, 176, 144), RGB(0, 200, 0), 8));
  ::DestroyWindow(window);
}

TEST(FrameRenderer, ShowsIntFramesDecodedByDecodeDll) {
  // 'INT$' frames: the recorder's 29-byte VOL header and one VOP, decoded
  // on channel 0 by the "decode.dll" beside the program.
  CDecodeDllChannels& channels = ProgramDecodeDllChannels();
  ASSERT_TRUE(channels.IsLoaded()) << channels.LoadError();
  const fixtures::Mpeg4Sample& sample = fixtures::SampleForSize(352, 288);
  const storage::VolHeader vol = storage::BuildVolHeader(352, 288);
  HWND window = VideoWindow(760, 400, 352, 288, "DirectDraw frame renderer ('INT$' frames)");
  CDDrawFrameRenderer renderer;
  ASSERT_EQ(renderer.Create(window, 352, 288), 0);
  std::vector<uint8_t> picture(352 * 288 * 2);
  channels.SetMode(1);
  for (size_t k = 0; k < 24; ++k) {
    std::vector<uint8_t> frame(vol.begin(), vol.end());
    frame.insert(frame.end(), sample.vops[k].begin(), sample.vops[k].end());
    ASSERT_EQ(channels.Decode(0, frame.data(), picture.data(), 352, 288, int(frame.size())), 0) << k;
    ASSERT_EQ(renderer.Render(picture.data(), 352, 288, nullptr, nullptr), DD_OK) << k;
    Pump(40);
  }
  EXPECT_TRUE(channels.IsChannelOpen(0));
  // The picture is not a flat colour: the decoded frame reached the screen.
  const COLORREF a = ScreenPixel(window, 40, 40), b = ScreenPixel(window, 300, 250), c = ScreenPixel(window, 176, 144);
  EXPECT_FALSE(Near(a, b, 4) && Near(b, c, 4));
  HoldForScreenshot("frame renderer: decoded INT$ frames");
  // A broken frame is reported, not shown as a good one.
  const uint8_t junk[64] = {0, 0, 1, 0xB6, 0xFF};
  EXPECT_NE(channels.Decode(0, junk, picture.data(), 352, 288, sizeof junk), 0);
  channels.ReleaseChannel(0);
  ::DestroyWindow(window);
}

}  // namespace
}  // namespace enhancer
