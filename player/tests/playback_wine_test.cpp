// The engines under Wine: DirectDraw tiles in a real window, the multimedia
// timer, Video for Windows decoding of generated record folders, and shutdown
// while the timers tick. PLAYER_TEST_HOLD_MS keeps the 16-view on screen for
// a screenshot.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/testing/scratch_dir.h"
#include "player/playback/win32/ddraw_tile_output.h"
#include "player/playback/win32/gdi_tile_output.h"
#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "fixtures/dvr_folder_builder.h"
#include "player/playback/win32/mm_playback_timer.h"
#include "player/playback/playback_context.h"
#include "player/testing/engine_rig.h"
#include "player/app/speed_panel.h"
#include "storage/dvr_paths.h"
#include "player/playback/storage_sources.h"
#include "player/playback/win32/video_decoders.h"
#include "player/playback/win32/video_wnd.h"
#include "player/playback/win32/wave_out_device.h"

namespace player {

namespace {

// Screen position and size of the test window. Tile coordinates need kLeft and kTop added before
// they are read from the screen.
constexpr int kLeft = 40, kTop = 30, kWidth = 800, kHeight = 600;

LRESULT CALLBACK VideoProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A popup without a frame has its client area at the window's own corner, so client point (x, y)
// lies at screen point (kLeft + x, kTop + y). It is made topmost because the tests read real
// screen pixels, which another window could cover. Registering the class again in later tests
// fails, but the class from the first call stays usable.
HWND MakeWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = VideoProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "PlaybackWineTestVideo";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr,
                           nullptr, wc.hInstance, nullptr);
  SetWindowPos(w, HWND_TOPMOST, kLeft, kTop, kWidth, kHeight, SWP_SHOWWINDOW);
  UpdateWindow(w);
  return w;
}

// Dispatches messages at least once, even for 0 ms. The signed difference keeps the deadline right
// when the tick counter wraps: with end 0x10 and now 0xFFFFFFF0 it is 32, still positive.
void Pump(int ms) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0. Messages keep flowing in slices of about 10 ms between tests.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs);
  while (!done()) {
    if (static_cast<LONG>(end - GetTickCount()) <= 0) return false;
    Pump(10);
  }
  return true;
}

// The device context of the null window covers the whole screen, so this reads what is really
// displayed, not what was asked to be drawn.
COLORREF ScreenPixel(int x, int y) {
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

// Each colour component is compared separately: at the default tolerance, 231 to 255 all pass for
// 255. This leaves room for rounding in the YUV conversion.
bool Near(COLORREF c, int r, int g, int b, int tolerance = 24) {
  return std::abs(GetRValue(c) - r) <= tolerance && std::abs(GetGValue(c) - g) <= tolerance &&
         std::abs(GetBValue(c) - b) <= tolerance;
}

// Each step writes two pixels in four bytes, so w * h must be even, or the last step would write
// past the end.
std::vector<uint8_t> SolidYuy2(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 2);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = y;
    p[i + 1] = u;
    p[i + 2] = y;
    p[i + 3] = v;
  }
  return p;
}

// Counts the tiles an engine draws and passes them on to DirectDraw.
class CountingOutput : public ITileOutput {
 public:
  // Holds only a reference, so the wrapped output must outlive this object.
  explicit CountingOutput(ITileOutput& next) : next_(next) {}
  bool GetClientSize(int& w, int& h) override { return next_.GetClientSize(w, h); }
  bool GetWindowSize(int& w, int& h) override { return next_.GetWindowSize(w, h); }
  bool DrawTile(const TileDraw& t) override {
    // Tiles without a frame are passed on uncounted. The count rises before the draw, whatever its
    // result.
    if (t.frame) ++framesDrawn[t.channel];
    return next_.DrawTile(t);
  }
  // Atomic because multimedia timer callbacks draw from their own thread while the test thread
  // resets and reads the counts.
  std::array<std::atomic<int>, kChannelCount> framesDrawn{};

 private:
  ITileOutput& next_;
};

// The window is declared first because the DirectDraw output is built on its handle. A derived
// fixture's members are destroyed before this destructor runs, so the window outlives any engine
// they hold.
struct WineFixture : ::testing::Test {
  HWND window = MakeWindow();
  SharedRenderer shared;
  DDrawTileOutput ddraw{shared, window};
  ~WineFixture() override { DestroyWindow(window); }
};

TEST_F(WineFixture, TilesShowTheirPicturesEmptyColourAndSelectionFrame) {
  const TileRects rects = ComputeTileRects(LayoutKind::Four, kWidth, kHeight);
  // Red, green and blue pictures in tiles 0..2; tile 3 empty and selected.
  const struct {
    uint8_t y, u, v;
    int r, g, b;
  } colours[3] = {{81, 90, 240, 255, 0, 0}, {145, 54, 34, 0, 255, 0}, {41, 240, 110, 0, 0, 255}};
  std::vector<std::vector<uint8_t>> frames;
  for (auto& c : colours) frames.push_back(SolidYuy2(352, 288, c.y, c.u, c.v));
  for (int t = 0; t < 3; ++t) {
    TileDraw d;
    d.channel = t;
    d.rect = rects[t];
    d.frame = frames[t].data();
    d.width = 352;
    d.height = 288;
    ASSERT_TRUE(ddraw.DrawTile(d));
  }
  TileDraw empty;
  empty.channel = 3;
  empty.rect = rects[3];
  empty.selected = true;
  // Red is the high byte here, unlike in a COLORREF: 0x64 is the red value 100 expected at the
  // tile's centre below.
  empty.emptyColour = 0x640000;
  ASSERT_TRUE(ddraw.DrawTile(empty));
  Pump(100);
  for (int t = 0; t < 3; ++t) {
    const TileRect& r = rects[t];
    const COLORREF c = ScreenPixel(kLeft + (r.left + r.right) / 2, kTop + (r.top + r.bottom) / 2);
    EXPECT_TRUE(Near(c, colours[t].r, colours[t].g, colours[t].b))
        << "tile " << t << " shows " << int(GetRValue(c)) << "," << int(GetGValue(c)) << "," << int(GetBValue(c));
  }
  const TileRect& r3 = rects[3];
  // The centre shows the empty colour and the two columns just inside the left edge show the pure
  // red selection frame, so the frame surrounds the tile without filling it.
  EXPECT_TRUE(Near(ScreenPixel(kLeft + (r3.left + r3.right) / 2, kTop + (r3.top + r3.bottom) / 2), 100, 0, 0, 4));
  EXPECT_TRUE(Near(ScreenPixel(kLeft + r3.left + 1, kTop + (r3.top + r3.bottom) / 2), 255, 0, 0, 4));
  EXPECT_TRUE(Near(ScreenPixel(kLeft + r3.left + 2, kTop + (r3.top + r3.bottom) / 2), 255, 0, 0, 4));
}

TEST_F(WineFixture, OversizedPictureIsClampedToTheSourceSurface) {
  // A 1920 x 1080 picture whose top-left 720 x 576 are green and the rest
  // red: only that top-left part fits the renderer's source surface, and it
  // fills the whole tile, row by row from the picture's own rows.
  std::vector<uint8_t> big = SolidYuy2(1920, 1080, 81, 90, 240);  // red
  const std::vector<uint8_t> green = SolidYuy2(720, 576, 145, 54, 34);
  // Copied row by row because the strides differ: 3840 bytes in the large picture, 1440 in the
  // green one.
  for (int row = 0; row < 576; ++row)
    std::memcpy(big.data() + static_cast<size_t>(row) * 1920 * 2, green.data() + static_cast<size_t>(row) * 720 * 2,
                720 * 2);
  TileDraw d;
  d.channel = 0;
  d.rect = {0, 0, 400, 300};
  d.frame = big.data();
  d.width = 1920;
  d.height = 1080;
  ASSERT_TRUE(ddraw.DrawTile(d));
  Pump(100);
  int greenPixels = 0, checked = 0;
  // Samples 13 rows of 20 points, 260 in all, and each must be green. A single red point would
  // mean that the part beyond 720 x 576 had been scaled into the tile.
  for (int y = 40; y < 300; y += 20)
    for (int x = 10; x < 400; x += 20) {
      ++checked;
      const COLORREF c = ScreenPixel(kLeft + x, kTop + y);
      greenPixels += Near(c, 0, 255, 0);
      EXPECT_FALSE(Near(c, 255, 0, 0)) << "picture beyond the surface shown at " << x << "," << y;
    }
  EXPECT_EQ(greenPixels, checked);
}

// Plays generated record folders through the real decoders, DirectDraw output and timer. The
// player is declared after what it uses, so it is destroyed first.
struct FolderPlayback : WineFixture {
  base::testing::ScratchDir scratch;  // outlives the player and its open files
  RecordFolderFiles files;
  ChannelVideoDecoders decoders;
  ImaAdpcmSetDecoder audio;
  CountingOutput counting{ddraw};
  FakePanel panel;
  MmPlaybackTimer timer;
  CPlaybackContext context{std::make_unique<WaveOutDevice>()};
  std::unique_ptr<CDvrPlayer> player;

  FolderPlayback() {
    // Video for Windows decoders, DirectDraw tiles and the multimedia timer
    // on the context's wave-out and buffers.
    EngineServices services = context.SharedServices();
    // The context supplies the shared services and these five pointers complete them. They refer
    // to fixture members, which the player must not outlive.
    services.decoders = &decoders;
    services.audioDecoder = &audio;
    services.output = &counting;
    services.panel = &panel;
    services.timer = &timer;
    player = std::make_unique<CDvrPlayer>(DvrPlayerDeps{&files, services});
    context.SetEngine(ActiveSource::RecordFolder, player.get());
  }
  // Runs before any member is destroyed, so the timer is stopped before the player it drives goes
  // away.
  ~FolderPlayback() override { context.StopAll(nullptr); }

  // Writes channels 0 to channels - 1 for hour 7 only and keeps the builder's default date, which
  // the Open calls below rely on. The record list stays in built so that a test can compare what
  // was drawn with what was written.
  std::string MakeFolder(const std::string& name, int channels, int seconds) {
    fixtures::DvrFolderLayout folderLayout;
    folderLayout.channels.clear();
    for (int ch = 0; ch < channels; ++ch) folderLayout.channels.push_back(ch);
    folderLayout.hours = {7};
    folderLayout.secondsPerFile = seconds;
    const std::string root = scratch.Path(name);
    built = fixtures::BuildDvrFolder(folderLayout, root);
    return root;
  }
  fixtures::BuiltDvrFolder built;

  // Opens the folder, checks the layout Open chose for that number of channels, and plays to the
  // end. Each channel must then have drawn at least as many frames as its file has video records.
  void PlaysThrough(int channels, LayoutKind layout) {
    const std::string root = MakeFolder("wine_folder_" + std::to_string(channels), channels, 2);
    ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
    EXPECT_EQ(player->Layout(), layout);
    player->GoToBegin();
    // Cleared after GoToBegin so that frames drawn while opening and seeking do not count towards
    // the playback.
    for (auto& n : counting.framesDrawn) n = 0;
    player->Play();
    // The player stops by itself at the end of the recording. The generous limit allows for slow
    // decoding of two recorded seconds.
    ASSERT_TRUE(PumpUntil([&] { return !player->IsPlaying(); }, 60000));
    for (const auto& file : built.files) {
      size_t video = 0;
      for (const auto& r : file.records) video += r.info.frameType != storage::kFrameTypeAudio;
      // Play starts with a seek that draws each channel's first key frame once more.
      EXPECT_GE(counting.framesDrawn[file.channel].load(), static_cast<int>(video)) << "channel " << file.channel;
    }
  }
};

TEST_F(FolderPlayback, FourViewPlaysThrough) { PlaysThrough(4, LayoutKind::Four); }

TEST_F(FolderPlayback, SixteenViewPlaysThroughAndShowsPictures) {
  PlaysThrough(16, LayoutKind::Sixteen);
  // Decoded pictures, not the empty colour, in every tile.
  const TileRects& rects = player->Tiles();
  for (int t = 0; t < player->Cells(); ++t) {
    // Sampled 60 pixels below the tile's top, halfway across, and compared with the empty colour,
    // whose red is 100.
    const COLORREF c = ScreenPixel(kLeft + (rects[t].left + rects[t].right) / 2, kTop + rects[t].top + 60);
    EXPECT_FALSE(Near(c, 100, 0, 0, 3)) << "tile " << t;
  }
  // Pumping instead of sleeping keeps the window answering messages while it is held on screen.
  if (const char* hold = std::getenv("PLAYER_TEST_HOLD_MS")) Pump(std::atoi(hold));
}

TEST_F(FolderPlayback, StepsAndPlaysBackwards) {
  const std::string root = MakeFolder("wine_folder_step", 1, 3);
  ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
  player->GoToBegin();
  const storage::FileTime start = player->Clock();
  player->StepForward();
  // A step runs on the timer like normal playback and ends by itself, so the test waits for
  // playing to stop and then expects the stepping state to be cleared too.
  ASSERT_TRUE(PumpUntil([&] { return !player->IsPlaying(); }, 5000));
  EXPECT_FALSE(player->IsStepping());
  player->GoToEnd();
  const storage::FileTime end = player->Clock();
  EXPECT_GT(end, start);
  player->PlayReverse();
  // Reverse play also stops by itself. The clock is only required to have moved back from the end,
  // not to reach an exact time.
  ASSERT_TRUE(PumpUntil([&] { return !player->IsPlaying(); }, 30000));
  EXPECT_LT(player->Clock(), end);
}

TEST_F(FolderPlayback, SegmentLoopsWithTheRealTimer) {
  const std::string root = MakeFolder("wine_folder_ab", 1, 8);
  ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
  player->GoToBegin();
  const storage::FileTime start = player->Clock();
  // The first toggle marks A at 1 second and the second marks B at 4.5 seconds, each at the
  // current clock, so each seek has to come before its toggle.
  player->SeekToAbsolute(storage::AddMs(start, 1000), true);
  player->ToggleSegment();
  player->SeekToAbsolute(storage::AddMs(start, 4500), true);
  player->ToggleSegment();
  ASSERT_TRUE(player->SegmentSet());
  player->GoToBegin();
  player->Play();
  // Without the loop, six seconds of play from the beginning would carry the clock to about 6 s,
  // past the 5.5 s allowed below (B plus one second).
  Pump(6000);  // longer than the 3.5 s segment
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_GE(player->Clock(), player->SegmentA());
  EXPECT_LE(player->Clock(), storage::AddMs(player->SegmentB(), 1000));
}

TEST_F(FolderPlayback, StopAllWhileTicking) {
  const std::string root = MakeFolder("wine_folder_stop", 4, 4);
  ASSERT_TRUE(player->Open(root, 2009, 3, 5, 7));
  player->Play();
  // Long enough for the timer to be ticking, and far short of the four recorded seconds, so
  // StopAll meets an engine that is still playing.
  Pump(300);
  context.StopAll(nullptr);
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_FALSE(player->IsOpened());
  EXPECT_FALSE(context.WaveOut().IsOpen());
}

}  // namespace

namespace {

// The video window: tiles cover its client area, where its clicks arrive, so
// a click selects the tile drawn under the pointer, right up to the tile's
// border; Windows' own sequence for a double click (down, up, double click,
// up) zooms that tile's channel and asks the parent to refresh its channel
// buttons; a right click leaves full screen.
TEST(VideoWndWine, ClicksSelectAndZoomTheTileDrawnUnderThePointer) {
  FakeFolder folder;
  for (int ch = 0; ch < 4; ++ch) {
    folder.AddFile(BuildChannelHourPath("R", 2026, 1, 2, 3, ch), ch);
    folder.Add(ch, kFrameKeyVideo, storage::FileTime::FromTicks(1000000000ULL));
  }
  HWND parent = MakeWindow();
  std::atomic<bool> fullScreen{true};
  int leaves = 0;
  CDvrPlayer* engine = nullptr;
  // The window asks for its engine through this callback, so it can be created before the player
  // exists. The player needs the window's handle for its output and is assigned later.
  CVideoWnd video([&]() -> IVideoEngine* { return engine; }, fullScreen, [&] { ++leaves; });
  struct Attach : framework::CWnd {
    explicit Attach(HWND h) { hwnd_ = h; }
    // Clears the handle so that the wrapper lets go of a window it did not create; the test
    // destroys the parent itself.
    ~Attach() override { hwnd_ = nullptr; }
  } parentAsWnd(parent);
  ASSERT_TRUE(video.Create(&parentAsWnd, RECT{0, 0, kWidth, kHeight}, 1000));
  RECT client;
  GetClientRect(video.hwnd_, &client);
  // The test needs client and window sizes to differ; otherwise tiles laid out by the wrong one
  // would go unnoticed.
  ASSERT_LT(client.right, kWidth) << "the window has an edge";

  EngineRig rig;
  SharedRenderer shared;
  DDrawTileOutput ddraw(shared, video.hwnd_);
  DvrPlayerDeps deps = rig.Dvr(folder);
  deps.services.output = &ddraw;
  CDvrPlayer player(deps);
  ASSERT_TRUE(player.Open("R", 2026, 1, 2, 3));
  engine = &player;
  ASSERT_EQ(player.Layout(), LayoutKind::Four);
  EXPECT_EQ(player.WindowWidth(), client.right);
  EXPECT_EQ(player.WindowHeight(), client.bottom);
  // Two columns of equal width lose an odd pixel: a client width of 795 would give tiles of 397
  // and a right end of 794.
  EXPECT_EQ(player.Tiles()[1].right, client.right / 2 * 2);

  // Red, green, blue and white pictures in channels 0 to 3.
  const uint8_t yuv[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {235, 128, 128}};
  for (int ch = 0; ch < 4; ++ch) {
    const std::vector<uint8_t> picture = SolidYuy2(352, 288, yuv[ch][0], yuv[ch][1], yuv[ch][2]);
    // The pictures go straight into the decoded buffers, and Repaint draws from those without
    // decoding again.
    std::memcpy(rig.buffers.Decoded(ch), picture.data(), picture.size());
  }
  player.Repaint();
  Pump(100);

  // The first column that shows channel 1's green picture, on a row through
  // the middle of tiles 0 and 1.
  POINT origin{0, 0};
  // The window has an edge, so its client corner must be converted to screen coordinates instead
  // of using kLeft and kTop.
  ClientToScreen(video.hwnd_, &origin);
  const TileRect tile0 = player.Tiles()[0];
  const int y = (tile0.top + tile0.bottom) / 2;
  int firstGreen = -1;
  // Searches 24 columns around the end of tile 0 and stops at the first green one, so the click
  // position comes from what is displayed and not from the computed rectangles.
  for (int x = tile0.right - 12; x < tile0.right + 12 && firstGreen < 0; ++x)
    if (Near(ScreenPixel(origin.x + x, origin.y + y), 0, 255, 0)) firstGreen = x;
  ASSERT_GE(firstGreen, 0);
  const LPARAM at = MAKELPARAM(firstGreen + 1, y);
  // SendMessage returns only after the window has handled the click, so the player's state can be
  // checked at once.
  SendMessageA(video.hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(video.hwnd_, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(player.Selected(), 1);
  EXPECT_EQ(player.PageStart(), 0);
  SendMessageA(video.hwnd_, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  SendMessageA(video.hwnd_, WM_LBUTTONUP, 0, at);
  EXPECT_EQ(player.Layout(), LayoutKind::One);
  EXPECT_EQ(player.Selected(), 1);
  MSG msg;
  // The filter accepts this one message only. It must still be in the parent's queue, so nothing
  // may pump messages between the double click and this check.
  EXPECT_TRUE(PeekMessageA(&msg, parent, WM_UPDATE_CHANNELS, WM_UPDATE_CHANNELS, PM_REMOVE));

  SendMessageA(video.hwnd_, WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(fullScreen.load());
  // The first right click cleared the full screen flag, so the second must not call the leave
  // callback again.
  SendMessageA(video.hwnd_, WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(leaves, 1);
  // The engine is withdrawn before the window is destroyed, so messages sent during destruction
  // find no player. The child goes first, then its parent.
  engine = nullptr;
  video.DestroyWindow();
  DestroyWindow(parent);
}

}  // namespace

namespace {

TEST(SpeedPanelWine, DrawsTimeAndSpeedOnThePanelBitmap) {
  const base::testing::ScratchDir scratch;
  const std::string folder = scratch.Path("panel");
  CreateDirectoryA(folder.c_str(), nullptr);
  // CreateDirectory makes one level at a time, so the parent folder has to exist before its bmp
  // folder.
  CreateDirectoryA((folder + "\\bmp").c_str(), nullptr);
  TBitmap grey;
  ASSERT_TRUE(grey.Create(340, 20, 24));
  // Equal bytes make each pixel the grey 0x80, and any row padding can be filled along with it.
  std::memset(grey.Bits(), 0x80, static_cast<size_t>(grey.Capacity()));
  grey.SaveBmp(folder + "\\bmp\\back_panel.bmp", false);

  WNDCLASSA wc{};
  wc.lpfnWndProc = VideoProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SpeedPanelMain";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RegisterClassA(&wc);
  HWND main = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                              wc.hInstance, nullptr);
  // Placed at the screen's corner without a frame, so client and screen coordinates are the same.
  SetWindowPos(main, HWND_TOPMOST, 0, 0, 1024, 768, SWP_SHOWWINDOW);
  Pump(100);
  SpeedPanelPainter painter;
  ASSERT_TRUE(painter.Load(folder));
  painter.Draw(main, storage::MakeSystemTime(2026, 3, 4, 10, 20, 30), 0.25f);
  Pump(50);
  int grey80 = 0, blue = 0;
  for (int y = SpeedPanelPainter::kTop; y < SpeedPanelPainter::kTop + 20; ++y)
    for (int x = SpeedPanelPainter::kLeft; x < SpeedPanelPainter::kLeft + 340; x += 2) {
      const COLORREF c = ScreenPixel(x, y);
      grey80 += Near(c, 0x80, 0x80, 0x80, 2);
      blue += Near(c, 0, 0, 255, 40);
    }
  EXPECT_GT(grey80, 500);
  EXPECT_GT(blue, 20);
  DestroyWindow(main);
}

}  // namespace

namespace {

// The preview's GDI path: DrawDib, and StretchDIBits without it, show the
// same colours; empty tiles get the engine's GDI colour.
TEST(GdiTilesWine, PicturesAndEmptyTiles) {
  HWND window = MakeWindow();
  Pump(100);
  // The same drawing is checked twice: first with DrawDib available, then with it disabled so that
  // the fallback does the work.
  for (bool drawDib : {true, false}) {
    GdiTileOutput gdi(window);
    if (!drawDib) gdi.DisableDrawDib();
    const TileRects rects = ComputeTileRects(LayoutKind::Four, kWidth, kHeight);
    // A 24-bit bitmap row of 350 pixels takes 1050 bytes and is padded to 1052, because bitmap
    // rows end on a multiple of four. Treating the rows as unpadded would shear the picture.
    std::vector<uint8_t> green = SolidYuy2(350, 288, 145, 54, 34);  // a width whose rows need padding
    TileDraw d;
    d.channel = 0;
    d.rect = rects[0];
    d.frame = green.data();
    d.width = 350;
    d.height = 288;
    ASSERT_TRUE(gdi.DrawTile(d));
    TileDraw empty;
    empty.channel = 1;
    empty.rect = rects[1];
    empty.emptyColour = CHddPlayer::kEmptyColourGdi;
    ASSERT_TRUE(gdi.DrawTile(empty));
    Pump(50);
    // The window is split into four tiles of about 400 x 300, so (200, 150) is near the centre of
    // tile 0 and (600, 150) near that of tile 1.
    const COLORREF c0 = ScreenPixel(kLeft + 200, kTop + 150);
    EXPECT_TRUE(Near(c0, 0, 255, 0)) << "drawdib " << drawDib << ": " << int(GetRValue(c0)) << "," << int(GetGValue(c0))
                                     << "," << int(GetBValue(c0));
    // A red of 30 with a tolerance of 3 is distinct from the black window background, so this
    // shows that the empty tile was really filled.
    EXPECT_TRUE(Near(ScreenPixel(kLeft + 600, kTop + 150), 30, 0, 0, 3));
  }
  DestroyWindow(window);
}

}  // namespace

}  // namespace player
