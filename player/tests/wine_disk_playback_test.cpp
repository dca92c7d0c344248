// The player's playback objects under Wine on a recorder disk: a generated
// kind-3 image of 16 channels, opened as \\.\PhysicalDrive5, played in the
// 16-view through DirectDraw with the multimedia timer until the event ends,
// then played again and stopped while the timer ticks.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures/disk_image_builder.h"
#include "player_globals.h"

namespace {

// Path of the disk image: main takes it from the command line before the tests run, and the test
// passes it to the image builder.
std::string gImage;
// Window place in screen coordinates. The popup has no frame, so adding kLeft and kTop to a tile
// position gives the screen pixel.
constexpr int kLeft = 25, kTop = 19, kWidth = 800, kHeight = 600;

LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// Waits about ms milliseconds while still dispatching window messages. The signed difference keeps
// the loop right when GetTickCount wraps: with end = 5 and a current count of 0xFFFFFFFB it gives
// 10, so the waiting goes on.
void Pump(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

TEST(DiskPlaybackWine, SixteenViewPlaysTheEventAndStopsCleanly) {
    fixtures::DiskSpec spec;
    spec.kind = 3;
    spec.streams = 4;
    fixtures::EventSpec ev;
    ev.width = 352;
    ev.height = 288;
    ev.seconds = 3;
    ev.audio = true;
    spec.events.push_back(ev);
    fixtures::BuildDiskImage(spec, gImage);

    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DiskPlaybackVideo";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    // Topmost, because the pixels are read back from the screen and a window lying above would be
    // sampled instead.
    SetWindowPos(window, HWND_TOPMOST, kLeft, kTop, kWidth, kHeight, SWP_SHOWWINDOW);

    PlayerPlayback& playback = ThePlayerPlayback();
    ASSERT_TRUE(playback.Ready());
    playback.SetVideoWindow(window);
    ASSERT_TRUE(playback.Database().OpenDisk(5));
    ASSERT_EQ(playback.Hdd().OpenEvent(0), 1);
    playback.Context().SetSource(ActiveSource::RecorderDisk);
    EXPECT_EQ(playback.ActiveEngine(), &playback.Hdd());
    EXPECT_EQ(playback.Hdd().Layout(), LayoutKind::Sixteen);
    ASSERT_TRUE(playback.Hdd().SeekToSecond(0, true, true));
    playback.Hdd().Play();
    EXPECT_EQ(CHddPlayer::PeriodForRate(playback.Hdd().Rate()), 40u);
    // The event lasts 3 seconds; the 60-second limit only ends the loop if playback does not stop
    // by itself.
    const DWORD deadline = GetTickCount() + 60000;
    while (playback.Hdd().IsPlaying() && static_cast<LONG>(deadline - GetTickCount()) > 0) Pump(20);
    EXPECT_FALSE(playback.Hdd().IsPlaying()) << "pauses at the end of the event";
    // Seconds count from 0, so the last one of a 3-second event is 2.
    EXPECT_EQ(playback.Hdd().CurrentSecond(), 2);

    // Every tile shows a decoded picture: neither the empty colour nor black.
    HDC screen = GetDC(nullptr);
    const TileRects& tiles = playback.Hdd().Tiles();
    for (int t = 0; t < 16; ++t) {
        int coloured = 0;
        // A tile about 200 pixels wide gets nine samples, at dx = 20 to 180, and at least three of
        // them must be bright enough.
        for (int dx = 20; dx < tiles[t].Width(); dx += 20) {
            const COLORREF c = GetPixel(screen, kLeft + tiles[t].left + dx, kTop + tiles[t].top + 40);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) > 60) ++coloured;
        }
        EXPECT_GT(coloured, 2) << "tile " << t;
    }
    ReleaseDC(nullptr, screen);
    if (const char* hold = std::getenv("PLAYER_TEST_HOLD_MS")) Pump(std::atoi(hold));

    ASSERT_TRUE(playback.Hdd().SeekToSecond(0, true, true));
    playback.Hdd().Play();
    // This is 200 ms into a 3-second event, so StopAll meets an engine that is still playing.
    Pump(200);
    playback.StopAll();
    EXPECT_FALSE(playback.Hdd().IsPlaying());
    EXPECT_FALSE(playback.Hdd().IsOpened());
    EXPECT_FALSE(playback.Context().WaveOut().IsOpen());
    EXPECT_EQ(playback.Database().Kind(), 0) << "disk closed";
    // Destroyed only after StopAll, so that playback has ended before its window goes away.
    DestroyWindow(window);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken out the flags it knows. If --image= is given more than
    // once, the last one counts.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--image=", 8) == 0) gImage = argv[i] + 8;
    if (gImage.empty()) {
        std::fprintf(stderr, "usage: %s --image=<path linked as physicaldrive5>\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
