// The player's playback objects under Wine on a recorder disk: a generated
// kind-3 image of 16 channels, opened as \\.\PhysicalDrive5, played in the
// 16-view through DirectDraw with the multimedia timer until the event ends,
// then played again and stopped while the timer ticks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "player/app/player_globals.h"
#include "player/app/view_commands.h"

namespace player {

namespace {

// Accepts every step of a print job and keeps only the last text and picture size, so PrintView
// can be checked against the playback state without a printer.
class RecordingPrinter : public IPrintDevice {
 public:
  bool ChoosePrinter() override { return true; }
  bool StartDocument(const std::string&) override { return true; }
  bool StartPage() override { return true; }
  int HorizontalResolution() override { return 3200; }
  void Text(int, int, const std::string& t) override { text = t; }
  void Image(int, int, int, int, const uint8_t*, int w, int h) override { imageWidth = w, imageHeight = h; }
  int EndPage() override { return 1; }
  void EndDocument() override {}
  void AbortDocument() override {}
  std::string text;
  int imageWidth = 0, imageHeight = 0;
};
// Place and size of the video window. kLeft and kTop also turn tile coordinates into screen
// coordinates for the pixel reads below, which works because a WS_POPUP window without a border
// has its client area at the window's own corner.
constexpr int kLeft = 25, kTop = 19, kWidth = 800, kHeight = 600;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Dispatches this thread's messages for about `ms` milliseconds, and drains the queue at least
// once even for 0. The signed difference keeps the loop right when GetTickCount wraps past zero
// between start and end.
void Pump(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

TEST(DiskPlaybackWine, SixteenViewPlaysTheEventAndStopsCleanly) {
  fixtures::DiskLayout layout;
  layout.kind = 3;
  layout.streams = 4;
  fixtures::EventLayout ev;
  ev.width = 352;
  ev.height = 288;
  ev.seconds = 3;
  ev.audio = true;
  layout.events.push_back(ev);
  fixtures::BuildDiskImage(layout, base::testing::PhysicalDriveImage());

  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "DiskPlaybackVideo";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr,
                                nullptr, wc.hInstance, nullptr);
  // The tiles are checked by reading screen pixels, so a window lying above this one would be
  // sampled in its place.
  SetWindowPos(window, HWND_TOPMOST, kLeft, kTop, kWidth, kHeight, SWP_SHOWWINDOW);

  PlayerPlayback& playback = ThePlayerPlayback();
  ASSERT_TRUE(playback.Ready());
  EXPECT_EQ(playback.SavedDisplayWidth(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(playback.SavedDisplayHeight(), GetSystemMetrics(SM_CYSCREEN));
  playback.SetVideoWindow(window);
  ASSERT_TRUE(playback.Database().OpenDisk(5));
  ASSERT_EQ(playback.Hdd().OpenEvent(0), 1);
  // ActiveEngine() follows the source, so the source has to be set before the disk engine is
  // expected there.
  playback.Context().SetSource(ActiveSource::RecorderDisk);
  EXPECT_EQ(playback.ActiveEngine(), &playback.Hdd());
  EXPECT_EQ(playback.Hdd().Layout(), LayoutKind::Sixteen);
  ASSERT_TRUE(playback.Hdd().SeekToSecond(0, true, true));
  playback.Hdd().Play();
  // 1000 / 25 frames a second gives the 40 ms period.
  EXPECT_EQ(CHddPlayer::PeriodForRate(playback.Hdd().Rate()), 40u);
  // The event lasts 3 seconds; the one-minute limit only keeps a player that fails to pause from
  // hanging the test.
  const DWORD deadline = GetTickCount() + 60000;
  while (playback.Hdd().IsPlaying() && static_cast<LONG>(deadline - GetTickCount()) > 0) Pump(20);
  EXPECT_FALSE(playback.Hdd().IsPlaying()) << "pauses at the end of the event";
  // Seconds count from 0, so an event of 3 seconds ends on second 2.
  EXPECT_EQ(playback.Hdd().CurrentSecond(), 2);

  // Every tile shows a decoded picture: neither the empty colour nor black.
  HDC screen = GetDC(nullptr);
  const TileRects& tiles = playback.Hdd().Tiles();
  for (int t = 0; t < playback.Hdd().Cells(); ++t) {
    int coloured = 0;
    // Samples one row, 40 pixels below the tile's top. A quarter of the 800-pixel window is 200,
    // which gives nine samples at 20 to 180; three of them must be brighter than near black.
    for (int dx = 20; dx < tiles[t].Width(); dx += 20) {
      const COLORREF c = GetPixel(screen, kLeft + tiles[t].left + dx, kTop + tiles[t].top + 40);
      if (GetRValue(c) + GetGValue(c) + GetBValue(c) > 60) ++coloured;
    }
    EXPECT_GT(coloured, 2) << "tile " << t;
  }
  ReleaseDC(nullptr, screen);
  // Keeps the picture on screen for someone to look at; without the variable the test goes
  // straight on.
  if (const char* hold = std::getenv("PLAYER_TEST_HOLD_MS")) Pump(std::atoi(hold));

  // Snapshot picture: decoded tiles with the playback time written into tile 0.
  const ComposedView view = ComposeViewWithTime(playback, ActiveSource::RecorderDisk, 0x050505);
  ASSERT_TRUE(view.ok);
  ASSERT_EQ(view.width, kWidth);
  ASSERT_EQ(view.height, kHeight);
  int white = 0;
  for (int y = 5; y < 22; ++y)
    for (int x = 5; x < 140; ++x) {
      // Three bytes a pixel and no padding between rows: the pixel at x = 5, y = 5 starts at byte
      // (5 * 800 + 5) * 3 = 12015.
      const uint8_t* p = &view.image[(static_cast<size_t>(y) * kWidth + x) * 3];
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  EXPECT_GT(white, 30) << "time stamp in tile 0";
  RecordingPrinter printer;
  EXPECT_EQ(PrintView(playback, printer, "Lumeno"), 1);
  EXPECT_EQ(printer.text, FormatPanelTime(playback.Hdd().GetPlaybackTime()));
  EXPECT_EQ(printer.imageWidth, kWidth);

  // Full screen and back: the engine's tiles follow the window.
  HWND mainWindow = CreateWindowExA(0, "DiskPlaybackVideo", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                                    nullptr, GetModuleHandleA(nullptr), nullptr);
  int hidden = 0;
  SetFullScreen(mainWindow, window, true, &playback.Hdd(), [&] { ++hidden; });
  EXPECT_EQ(playback.Hdd().WindowWidth(), GetSystemMetrics(SM_CXSCREEN));
  // Tile 15 is the last of the 4 x 4 grid. Tile widths are whole pixels, so its right edge is the
  // screen width rounded down to a multiple of 4, for example 1364 on a screen 1366 wide.
  EXPECT_EQ(playback.Hdd().Tiles()[15].right, GetSystemMetrics(SM_CXSCREEN) / 4 * 4);
  SetFullScreen(mainWindow, window, false, &playback.Hdd(), [&] { ++hidden; });
  RECT r;
  GetWindowRect(window, &r);
  EXPECT_EQ(r.left, 25);
  EXPECT_EQ(r.top, 19);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(playback.Hdd().WindowHeight(), 600);
  // The callback runs once on entering full screen and once on leaving it.
  EXPECT_EQ(hidden, 2);
  DestroyWindow(mainWindow);

  // The first run paused at the end, so the second starts from second 0 again. 200 ms is about
  // five ticks of 40 ms, far from the end of the event, so StopAll() meets a running timer.
  ASSERT_TRUE(playback.Hdd().SeekToSecond(0, true, true));
  playback.Hdd().Play();
  Pump(200);
  playback.StopAll();
  EXPECT_FALSE(playback.Hdd().IsPlaying());
  EXPECT_FALSE(playback.Hdd().IsOpened());
  EXPECT_FALSE(playback.Context().WaveOut().IsOpen());
  EXPECT_EQ(playback.Database().Kind(), 0) << "disk closed";
  playback.Context().SetSource(ActiveSource::None);
  RecordingPrinter none;
  EXPECT_EQ(PrintView(playback, none, "Lumeno"), 0);
  DestroyWindow(window);
}

}  // namespace
}  // namespace player
