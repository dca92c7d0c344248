// A host of our own, shaped like the enhancer's main window, loads Pimora.dll
// beside the skin library and the layout file, shows the filter panel at the
// layout's PXControl place and works its controls as a user would: sliders
// dragged, -/+ and filter buttons clicked, check boxes and their click regions,
// the deinterlace box and its modes. Each change must reach the settings the
// host reads back (23009) and come back as a processed frame equal to the
// pipeline run directly with those settings. The panel's message boxes are
// answered by a watcher thread that records their texts.
//
// PIMORA_TEST_HOLD_MS keeps the window on screen at the interesting moments
// for a screenshot (`import -window root`).
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "framework/testing/process_windows.h"
#include "imgproc/frame_pipeline.h"
#include "imgproc/panel_rules.h"
#include "imgproc/plugin_protocol.h"

namespace imgproc {
namespace {

using framework::testing::MessageBoxText;
using framework::testing::WindowClass;

constexpr UINT kResultMessage = WM_APP + 1;
constexpr RECT kPanelPlace{808, 64, 1016, 756};  // PXControl of QNlayout.bin
constexpr RECT kViewPlace{204, 124, 796, 568};
constexpr RECT kOriginalPlace{12, 96, 192, 231};

struct Result {
  uint32_t code = 0;
  BitmapInfoHeader header{};
  std::vector<uint8_t> pixels;
};

std::mutex g_mutex;
std::vector<Result> g_results;
Result g_shown, g_original;
HWND g_window = nullptr;

void Pump(int ms) {
  const DWORD end = ::GetTickCount() + DWORD(ms);
  do {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    ::Sleep(2);
  } while (LONG(end - ::GetTickCount()) > 0);
}

template <typename Done>
bool PumpUntil(Done done, int timeoutMs = 10000) {
  const DWORD end = ::GetTickCount() + DWORD(timeoutMs);
  while (!done()) {
    if (LONG(end - ::GetTickCount()) <= 0) return false;
    Pump(5);
  }
  return true;
}

void Hold(const char* what) {
  const char* hold = std::getenv("PIMORA_TEST_HOLD_MS");
  if (hold == nullptr) return;
  std::printf("HOLD %s\n", what);
  std::fflush(stdout);
  Pump(std::atoi(hold));
}

void PaintResult(HDC dc, const RECT& place, const Result& r) {
  if (r.pixels.empty() || r.header.bitCount != 24) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.header.width;
  info.bmiHeader.biHeight = r.header.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top, 0, 0, r.header.width,
                  r.header.height, r.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

// The host's main window: shows the last processed frame and the original.
LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case kResultMessage: {
      const auto* header = reinterpret_cast<const BitmapInfoHeader*>(lp);
      const auto* pixels = reinterpret_cast<const uint8_t*>(wp);
      std::lock_guard<std::mutex> lock(g_mutex);
      g_results.back().header = *header;
      g_results.back().pixels.assign(pixels, pixels + header->sizeImage);
      if (g_results.back().code == kPnlNtfFrame) g_shown = g_results.back();
      if (g_results.back().code == kPnlNtfOriginal) g_original = g_results.back();
      ::InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = ::BeginPaint(hwnd, &ps);
      RECT all;
      ::GetClientRect(hwnd, &all);
      ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(DKGRAY_BRUSH)));
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        PaintResult(dc, kViewPlace, g_shown);
        PaintResult(dc, kOriginalPlace, g_original);
      }
      ::EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return ::DefWindowProcA(hwnd, msg, wp, lp);
  }
}

// Results come on the plug-in's worker and are forwarded synchronously to the
// host's window, as the enhancer does.
int32_t HostProc(uint32_t code, void* a, void* b) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results.push_back(Result{code, {}, {}});
  }
  ::SendMessageA(g_window, kResultMessage, reinterpret_cast<WPARAM>(a), reinterpret_cast<LPARAM>(b));
  return 0;
}

size_t FrameCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  size_t n = 0;
  for (const Result& r : g_results) n += r.code == kPnlNtfFrame;
  return n;
}

// Answers the panel's message boxes (caption "Vessary") and keeps their texts.
class BoxAnswerer {
 public:
  BoxAnswerer() : thread_([this] { Run(); }) {}
  // The watcher may be asking a window of this thread for its text: keep
  // dispatching until it has ended.
  ~BoxAnswerer() {
    stop_ = true;
    while (!done_) Pump(5);
    thread_.join();
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }

 private:
  void Run() {
    const DWORD pid = ::GetCurrentProcessId();
    while (!stop_) {
      HWND box = framework::testing::FindWindowOf(pid, [this](HWND h) {
        // The class first: asking other windows for their text would wait for
        // the thread that owns them.
        if (WindowClass(h) != "#32770" || seen_.count(h) != 0) return false;
        char title[64] = {};
        ::GetWindowTextA(h, title, sizeof title);
        return std::string(title) == "Vessary";
      });
      if (box != nullptr) {
        seen_.insert(box);
        const std::string text = MessageBoxText(box);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          texts_.push_back(text);
        }
        ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      }
      ::Sleep(20);
    }
    done_ = true;
  }
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::mutex mutex_;
  std::vector<std::string> texts_;
  std::set<HWND> seen_;
  std::thread thread_;
};

using SetMsgProcFn = MsgProcHolder* (*)(MsgProcHolder*, MsgProcHolder*);

bool g_refuseTooltips = false;
int g_tooltipsRefused = 0;

LRESULT CALLBACK RefuseTooltips(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND && WindowClass(reinterpret_cast<HWND>(wp)) == TOOLTIPS_CLASSA) {
    ++g_tooltipsRefused;
    return 1;  // the window is not created
  }
  return ::CallNextHookEx(nullptr, code, wp, lp);
}

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  return p.substr(0, p.find_last_of('\\') + 1);
}

RECT LayoutRect(const char* section, const char* key) {
  char value[64] = {};
  ::GetPrivateProfileStringA(section, key, "", value, sizeof value, (ProgramFolder() + "QNlayout.bin").c_str());
  PanelRect r;
  ParseLayoutRect(value, &r);
  return RECT{r.left, r.top, r.right, r.bottom};
}

std::vector<uint8_t> Picture(int w, int h) {
  // Bars of colour with a diagonal ramp and comb lines (interlacing to see).
  std::vector<uint8_t> p(size_t(w) * h * 2);
  const uint8_t bars[6][3] = {{180, 80, 160}, {140, 50, 200}, {110, 170, 60},
                              {90, 200, 110}, {60, 110, 200}, {40, 90, 140}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; x += 2) {
      const uint8_t* bar = bars[(x * 6 / w) % 6];
      uint8_t* q = &p[(size_t(y) * w + x) * 2];
      const int luma = bar[0] * 3 / 4 + (x + y) % 64 + ((y / 2) % 2 == 0 && x > w / 2 ? 24 : 0);
      q[0] = q[2] = static_cast<uint8_t>(luma > 235 ? 235 : luma);
      q[1] = bar[1];
      q[3] = bar[2];
    }
  }
  return p;
}

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_results.clear();
      g_shown = Result();
      g_original = Result();
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "PimoraPanelHost";
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    ::RegisterClassA(&wc);
    g_window = ::CreateWindowA("PimoraPanelHost", "Pimora panel host", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr,
                               nullptr, wc.hInstance, nullptr);
    ASSERT_NE(g_window, nullptr);
    Pump(50);
    module_ = ::LoadLibraryA("Pimora.dll");
    ASSERT_NE(module_, nullptr);
    auto setMsgProc = reinterpret_cast<SetMsgProcFn>(::GetProcAddress(module_, "SetMsgProc"));
    ASSERT_NE(setMsgProc, nullptr);
    plugin_ = new MsgProcHolder{0, nullptr};
    host_ = new MsgProcHolder{0, &HostProc};
    setMsgProc(plugin_, host_);
    Call(kPnlCreate, nullptr, nullptr);
    RECT place = kPanelPlace;
    // A fixture may refuse the panel its tooltip control (a creation hook of
    // this thread, which makes the panel's windows).
    HHOOK hook =
        g_refuseTooltips ? ::SetWindowsHookExA(WH_CBT, RefuseTooltips, nullptr, ::GetCurrentThreadId()) : nullptr;
    Call(kPnlShow, &place, &g_window);
    if (hook != nullptr) ::UnhookWindowsHookEx(hook);
    panel_ = ::FindWindowExA(g_window, nullptr, "#32770", nullptr);
    ASSERT_NE(panel_, nullptr);
    Pump(100);
  }

  void TearDown() override {
    if (plugin_ != nullptr) Call(kPnlDestroy, nullptr, nullptr);
    delete plugin_;
    delete host_;
    if (module_ != nullptr) ::FreeLibrary(module_);
    ::DestroyWindow(g_window);
  }

  void Call(uint32_t code, void* a, void* b) { plugin_->proc(code, a, b); }
  void Queue(uint32_t code, void* d1, void* d2, uint32_t flags) {
    PluginRequest r{code, d1, d2, flags};
    Call(kPnlRequest, &r, nullptr);
  }

  // Opens a frame as the enhancer does after opening a file (results as RGB24).
  void Open(int w, int h) {
    frame_ = Picture(w, h);
    format_ = PluginFrameFormat{0, w, h, 16, w * 2, 0, uint32_t(w * h * 2)};
    const size_t before = FrameCount();
    Queue(kPnlReqFrameOpen, frame_.data(), &format_, 5);
    ASSERT_TRUE(PumpUntil([&] { return FrameCount() > before; }));
    Pump(50);
  }

  FilterSettings Settings() {
    CFilterList* list = nullptr;
    FilterSettings* settings = nullptr;
    Call(kPnlGetSettings, &list, &settings);
    return *settings;
  }
  std::vector<FilterNode> Filters() {
    CFilterList* list = nullptr;
    FilterSettings* settings = nullptr;
    Call(kPnlGetSettings, &list, &settings);
    return list->Nodes();
  }

  // Runs `action` and waits for the processed frame it causes.
  template <typename Action>
  bool Changes(Action action) {
    const size_t before = FrameCount();
    action();
    return PumpUntil([&] { return FrameCount() > before; }, 5000);
  }
  // Waits until no frame has come for 600 ms (passes asked for by a drag's
  // several scroll messages may still be under way on a loaded machine).
  void Settle() {
    size_t count = FrameCount();
    for (int i = 0; i < 40; ++i) {
      Pump(600);
      if (FrameCount() == count) return;
      count = FrameCount();
    }
  }
  // Runs `action` and sees that no frame follows within 400 ms.
  template <typename Action>
  bool Quiet(Action action) {
    Settle();
    const size_t before = FrameCount();
    action();
    Pump(400);
    return FrameCount() == before;
  }

  // A click of a skin button: press and release on the middle of its place.
  void ClickSkin(const char* key) {
    const RECT r = LayoutRect("Control", key);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageA(panel_, WM_MOUSEMOVE, 0, at);
    ::PostMessageA(panel_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(panel_, WM_LBUTTONUP, 0, at);
    Pump(30);
  }
  void PressRegion(const char* key) {
    const RECT r = LayoutRect("Control", key);
    const LPARAM at = MAKELPARAM(r.left + 2, (r.top + r.bottom) / 2);
    ::PostMessageA(panel_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(panel_, WM_LBUTTONUP, 0, at);
    Pump(30);
  }
  // Drags a slider's thumb from its place to x (slider client pixels).
  void DragSlider(int id, int x) {
    HWND slider = ::GetDlgItem(panel_, id);
    ASSERT_NE(slider, nullptr);
    RECT c;
    ::GetClientRect(slider, &c);
    const int y = c.bottom / 2;
    ::PostMessageA(slider, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.right / 2, y));
    ::PostMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((c.right / 2 + x) / 2, y));
    ::PostMessageA(slider, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageA(slider, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    Pump(30);
  }
  void Click(int id) {
    ::SendMessageA(::GetDlgItem(panel_, id), BM_CLICK, 0, 0);
    Pump(30);
  }
  bool Checked(int id) { return ::SendMessageA(::GetDlgItem(panel_, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(panel_, id)) != FALSE; }
  int Rows() { return int(::SendMessageA(::GetDlgItem(panel_, kIdFilterList), LVM_GETITEMCOUNT, 0, 0)); }
  std::string RowText(int row) {
    char text[64] = {};
    LVITEMA item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ::SendMessageA(::GetDlgItem(panel_, kIdFilterList), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
  }

  // The last processed frame equals the pipeline run directly with the
  // settings and list the host reads back.
  void ExpectFrameOfSettings() {
    Settle();
    const FilterSettings settings = Settings();
    const std::vector<FilterNode> nodes = Filters();
    CFramePipeline pipeline;
    ASSERT_TRUE(pipeline.LoadFrame(frame_.data(), format_).Ok());
    std::vector<uint8_t> golden;
    std::atomic<bool> stop{false};
    pipeline.Process(settings, nodes, kWantMain, stop,
                     [&](uint32_t, const uint8_t* pixels, const BitmapInfoHeader* header) {
                       golden.assign(pixels, pixels + header->sizeImage);
                     });
    std::lock_guard<std::mutex> lock(g_mutex);
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(g_shown.pixels == golden) << "the panel's frame is not the frame of its settings";
  }

  HMODULE module_ = nullptr;
  MsgProcHolder* plugin_ = nullptr;
  MsgProcHolder* host_ = nullptr;
  HWND panel_ = nullptr;
  std::vector<uint8_t> frame_;
  PluginFrameFormat format_{};
};

struct TooltipSearch {
  HWND owner;
  HWND found;
};

BOOL CALLBACK MatchTooltip(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TooltipSearch*>(lp);
  if (WindowClass(h) == TOOLTIPS_CLASSA && ::GetWindow(h, GW_OWNER) == s->owner) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

// The tooltip control the panel owns.
HWND TooltipOf(HWND owner) {
  TooltipSearch search{owner, nullptr};
  ::EnumWindows(MatchTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST_F(PanelTest, ShownOnceAtItsPlaceDisabledUntilTheFirstFrame) {
  BoxAnswerer boxes;
  RECT r;
  ::GetWindowRect(panel_, &r);
  ::MapWindowPoints(nullptr, g_window, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, kPanelPlace.left);
  EXPECT_EQ(r.top, kPanelPlace.top);
  EXPECT_EQ(r.right, kPanelPlace.right);
  EXPECT_EQ(r.bottom, kPanelPlace.bottom);
  EXPECT_TRUE(::IsWindowVisible(panel_));

  // A second show neither makes another window nor moves it; it shows a hidden one.
  ::ShowWindow(panel_, SW_HIDE);
  RECT elsewhere{0, 0, 100, 100};
  Call(kPnlShow, &elsewhere, &g_window);
  EXPECT_EQ(::FindWindowExA(g_window, panel_, "#32770", nullptr), nullptr);
  EXPECT_TRUE(::IsWindowVisible(panel_));
  RECT again;
  ::GetWindowRect(panel_, &again);
  ::MapWindowPoints(nullptr, g_window, reinterpret_cast<POINT*>(&again), 2);
  EXPECT_EQ(again.left, kPanelPlace.left);

  // Fifteen tools in the tooltip control.
  HWND tooltip = TooltipOf(::GetAncestor(panel_, GA_ROOT));  // a pop-up's owner is a top-level window
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(::SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), 15);

  // Nothing usable before a frame: a press in GrayRegion does nothing.
  for (int id : {kIdGray, kIdNormalize, kIdEqualize, kIdDeinterlace, kIdBob, kIdGreedy}) EXPECT_FALSE(Enabled(id));
  EXPECT_TRUE(Quiet([&] { PressRegion("GrayRegion"); }));
  EXPECT_FALSE(Checked(kIdGray));
  EXPECT_EQ(Settings(), FilterSettings::Neutral());
  EXPECT_TRUE(Quiet([&] { ClickSkin("Sharpen"); }));
  EXPECT_TRUE(Filters().empty());
  Hold("panel before the first frame");

  int off = 0, on = 1;
  Call(kPnlEnable, &off, nullptr);
  EXPECT_FALSE(::IsWindowEnabled(panel_));
  Call(kPnlEnable, &on, nullptr);
  EXPECT_TRUE(::IsWindowEnabled(panel_));

  // A CIF frame enables the controls but never the deinterlace box.
  Open(352, 288);
  EXPECT_TRUE(Enabled(kIdGray));
  EXPECT_FALSE(Enabled(kIdDeinterlace));
  EXPECT_TRUE(boxes.Texts().empty());  // skin and layout found: no message
}

TEST_F(PanelTest, ControlsChangeTheSettingsTheHostReadsBack) {
  BoxAnswerer boxes;
  Open(704, 576);
  EXPECT_TRUE(Enabled(kIdGray));
  EXPECT_TRUE(Enabled(kIdDeinterlace));
  EXPECT_FALSE(Enabled(kIdBob));

  // Sliders: the right end of brightness is 100, the left end of gamma 1.
  // The thumb's middle runs from half a thumb inside the left end to half a
  // thumb inside the right end.
  const RECT track = LayoutRect("Control", "Brighness");
  const RECT thumb = LayoutRect("Main", "SliderCtrlSmall");
  const int right = track.right - track.left - (thumb.right - thumb.left) / 2;
  EXPECT_TRUE(Changes([&] { DragSlider(kIdBrightnessSlider, right); }));
  EXPECT_EQ(Settings().brightness, 100);
  EXPECT_TRUE(Changes([&] { DragSlider(kIdGammaSlider, 0); }));
  EXPECT_EQ(Settings().gamma, 1);
  EXPECT_TRUE(Changes([&] { DragSlider(kIdHueSlider, right * 3 / 4); }));
  EXPECT_GT(Settings().hue, 60);
  EXPECT_LT(Settings().hue, 120);

  // -/+ buttons, and their bounds (no pass at a bound).
  EXPECT_TRUE(Quiet([&] { ClickSkin("RArrowB"); }));
  EXPECT_EQ(Settings().brightness, 100);
  EXPECT_TRUE(Changes([&] { ClickSkin("LArrowB"); }));
  EXPECT_EQ(Settings().brightness, 99);
  EXPECT_TRUE(Quiet([&] { ClickSkin("LArrowG"); }));
  EXPECT_EQ(Settings().gamma, 1);
  EXPECT_TRUE(Changes([&] { ClickSkin("RArrowG"); }));
  EXPECT_TRUE(Changes([&] { ClickSkin("RArrowG"); }));
  EXPECT_EQ(Settings().gamma, 3);
  EXPECT_TRUE(Changes([&] { ClickSkin("RArrowS"); }));
  EXPECT_EQ(Settings().saturation, 1);
  EXPECT_TRUE(Changes([&] { ClickSkin("LArrowC"); }));
  EXPECT_EQ(Settings().contrast, -1);
  ExpectFrameOfSettings();

  // Check boxes, by their own click and by the panel's click regions.
  EXPECT_TRUE(Changes([&] { Click(kIdNormalize); }));
  EXPECT_EQ(Settings().normalize, 1);
  EXPECT_TRUE(Changes([&] { PressRegion("EqualRegion"); }));
  EXPECT_TRUE(Checked(kIdEqualize));
  EXPECT_EQ(Settings().equalize, 1);
  EXPECT_TRUE(Changes([&] { PressRegion("EqualRegion"); }));
  EXPECT_EQ(Settings().equalize, 0);
  EXPECT_TRUE(Changes([&] { Click(kIdGray); }));
  EXPECT_EQ(Settings().gray, 1);

  // Deinterlace: BOB at the first tick; Greedy chosen survives untick and tick.
  EXPECT_TRUE(Changes([&] { Click(kIdDeinterlace); }));
  EXPECT_EQ(Settings().deinterlaceOn, 1);
  EXPECT_EQ(Settings().deinterlaceMode, 1);
  EXPECT_TRUE(Checked(kIdBob));
  EXPECT_TRUE(Enabled(kIdBob) && Enabled(kIdGreedy));
  EXPECT_TRUE(Changes([&] { PressRegion("GreedyRegion"); }));
  EXPECT_EQ(Settings().deinterlaceMode, 2);
  EXPECT_TRUE(Checked(kIdGreedy) && !Checked(kIdBob));
  EXPECT_TRUE(Changes([&] { Click(kIdDeinterlace); }));
  EXPECT_EQ(Settings().deinterlaceOn, 0);
  EXPECT_EQ(Settings().deinterlaceMode, 2);
  EXPECT_FALSE(Enabled(kIdGreedy));
  EXPECT_TRUE(Checked(kIdGreedy));
  EXPECT_TRUE(Changes([&] { Click(kIdDeinterlace); }));
  EXPECT_EQ(Settings().deinterlaceMode, 2);
  EXPECT_TRUE(Changes([&] { Click(kIdBob); }));
  EXPECT_EQ(Settings().deinterlaceMode, 1);
  EXPECT_TRUE(Changes([&] { Click(kIdDeinterlace); }));  // off: keeps BOB
  EXPECT_EQ(Settings().deinterlaceMode, 1);
  EXPECT_TRUE(Changes([&] { Click(kIdDeinterlace); }));
  EXPECT_EQ(Settings().deinterlaceMode, 1);
  EXPECT_TRUE(Checked(kIdBob));

  // Filter list: eight elements, the ninth refused with one message.
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(Changes([&] { ClickSkin(i % 3 == 2 ? "Reduction" : "Sharpen"); })) << i;
  }
  EXPECT_EQ(Rows(), 8);
  EXPECT_EQ(RowText(0), "Sharpen");
  EXPECT_EQ(RowText(2), "Noise Reduce");
  EXPECT_TRUE(Quiet([&] { ClickSkin("Sharpen"); }));
  ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 1; }));
  EXPECT_EQ(boxes.Texts()[0], "Cannot add filters anymore!");
  Pump(100);
  EXPECT_EQ(Filters().size(), 8u);
  EXPECT_EQ(Rows(), 8);

  // Undo twice leaves six.
  EXPECT_TRUE(Changes([&] { ClickSkin("Undo"); }));
  EXPECT_TRUE(Changes([&] { ClickSkin("Undo"); }));
  const std::vector<FilterNode> left = Filters();
  ASSERT_EQ(left.size(), 6u);
  EXPECT_EQ(left[5].type, kFilterNoiseReduce);
  EXPECT_EQ(Rows(), 6);
  // Keep the list short for the golden frame (noise reduction dominates).
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Changes([&] { ClickSkin("Undo"); }));
  EXPECT_EQ(Filters().size(), 2u);
  ExpectFrameOfSettings();
  Hold("panel with adjustments and two filters");

  // Undo down to empty, then Default brings everything back to neutral.
  EXPECT_TRUE(Changes([&] { ClickSkin("Undo"); }));
  EXPECT_TRUE(Changes([&] { ClickSkin("Undo"); }));
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(Quiet([&] { ClickSkin("Undo"); }));  // disabled now
  EXPECT_TRUE(Changes([&] { ClickSkin("Default"); }));
  EXPECT_EQ(Settings(), FilterSettings::Neutral());
  EXPECT_FALSE(Checked(kIdGray) || Checked(kIdNormalize) || Checked(kIdDeinterlace));
  ExpectFrameOfSettings();
  EXPECT_EQ(boxes.Texts().size(), 1u);
}

TEST_F(PanelTest, SettingsFromTheHostRefreshOnlyWithFlagsOne) {
  BoxAnswerer boxes;
  Open(704, 576);
  FilterSettings chosen = FilterSettings::Neutral();
  chosen.gray = 1;
  chosen.brightness = -40;
  const std::vector<FilterNode> three{{kFilterSharpen, 0, 0}, {kFilterNoiseReduce, 0, 0}, {kFilterSharpen, 0, 0}};
  EXPECT_TRUE(Changes([&] { Queue(kPnlReqSettings, new CFilterList(three), new FilterSettings(chosen), 1); }));
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(RowText(1), "Noise Reduce");
  EXPECT_TRUE(Checked(kIdGray));
  EXPECT_EQ(Settings(), chosen);

  // Flags 2 (a thumbnail): the settings change, the controls stay as they were.
  FilterSettings other = FilterSettings::Neutral();
  other.normalize = 1;
  const std::vector<FilterNode> eight(8, FilterNode{kFilterSharpen, 0, 0});
  const size_t before = g_results.size();
  Queue(kPnlReqSettings, new CFilterList(eight), new FilterSettings(other), 2);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_results.size() > before && !g_results.back().pixels.empty();
  }));
  EXPECT_EQ(g_results.back().code, kPnlNtfThumbnail);
  EXPECT_EQ(Rows(), 3);
  EXPECT_TRUE(Checked(kIdGray));
  EXPECT_EQ(Filters().size(), 8u);

  // The list holds eight although three rows show: Sharpen is refused.
  EXPECT_TRUE(Quiet([&] { ClickSkin("Sharpen"); }));
  ASSERT_TRUE(PumpUntil([&] { return boxes.Texts().size() == 1; }));
  EXPECT_EQ(boxes.Texts()[0], "Cannot add filters anymore!");
  EXPECT_EQ(Filters().size(), 8u);

  // A null list with flags 1 empties list and rows.
  EXPECT_TRUE(Changes([&] { Queue(kPnlReqSettings, nullptr, new FilterSettings(FilterSettings::Neutral()), 1); }));
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(Filters().empty());
  EXPECT_FALSE(Checked(kIdGray));
}

class PanelWithoutTooltipsTest : public PanelTest {
 protected:
  void SetUp() override {
    g_refuseTooltips = true;
    g_tooltipsRefused = 0;
    PanelTest::SetUp();
    g_refuseTooltips = false;
  }
};

TEST_F(PanelWithoutTooltipsTest, TheWorkerRunsAllTheSame) {
  EXPECT_EQ(g_tooltipsRefused, 1);
  EXPECT_EQ(TooltipOf(::GetAncestor(panel_, GA_ROOT)), nullptr);
  Open(704, 576);  // answered: the worker was started
  EXPECT_TRUE(Enabled(kIdGray));
  EXPECT_TRUE(Changes([&] { ClickSkin("Sharpen"); }));
  EXPECT_EQ(Rows(), 1);  // the list got its column
  const RECT track = LayoutRect("Control", "Brighness");
  const RECT thumb = LayoutRect("Main", "SliderCtrlSmall");
  const int right = track.right - track.left - (thumb.right - thumb.left) / 2;
  EXPECT_TRUE(Changes([&] { DragSlider(kIdBrightnessSlider, right); }));
  EXPECT_EQ(Settings().brightness, 100);  // the sliders got their ranges
  ExpectFrameOfSettings();
}

// Run by the test below as a copy of this program in a folder without the skin
// library and the layout file.
TEST_F(PanelTest, BareFolderChild) {
  if (std::getenv("PIMORA_BARE_CHILD") == nullptr) GTEST_SKIP() << "run by WithoutSkinOrLayout";
  Open(352, 288);
  FilterSettings gray = FilterSettings::Neutral();
  gray.gray = 1;
  EXPECT_TRUE(Changes([&] { Queue(kPnlReqSettings, nullptr, new FilterSettings(gray), 1); }));
  EXPECT_EQ(Settings().gray, 1);
  EXPECT_TRUE(Checked(kIdGray));
  // Row texts come from the host's language file when it has them.
  EXPECT_TRUE(Changes([&] {
    Queue(kPnlReqSettings, new CFilterList({{kFilterSharpen, 0, 0}, {kFilterNoiseReduce, 0, 0}}),
          new FilterSettings(gray), 1);
  }));
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(RowText(0), "Scharf");
  EXPECT_EQ(RowText(1), "Noise Reduce");
}

TEST(PanelFolderTest, WithoutSkinOrLayoutOneMessageEachAndThePanelWorks) {
  if (std::getenv("PIMORA_BARE_CHILD") != nullptr) GTEST_SKIP();
  const std::string from = ProgramFolder();
  const base::testing::ScratchDir scratch;
  const std::string folder = scratch.Path() + "\\";
  char self[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string exe = folder + "pimora_bare_host.exe";
  ASSERT_TRUE(::CopyFileA(self, exe.c_str(), FALSE));
  ASSERT_TRUE(::CopyFileA((from + "Pimora.dll").c_str(), (folder + "Pimora.dll").c_str(), FALSE));
  // A language file with two of the panel's texts; the rest fall back to the
  // plug-in's own string table.
  ::CreateDirectoryA((folder + "QN").c_str(), nullptr);
  const char language[] = "[Message]\r\nIDS_MSG_FILENOTFOUND=Missing: %s\r\n[Pimora]\r\nIDS_SHARPEN=Scharf\r\n";
  HANDLE file = ::CreateFileA((folder + "QN\\QN_en.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, language, sizeof language - 1, &written, nullptr);
  ::CloseHandle(file);

  ::SetEnvironmentVariableA("PIMORA_BARE_CHILD", "1");
  std::string command = "\"" + exe + "\" --gtest_filter=PanelTest.BareFolderChild";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      ::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi);
  ::SetEnvironmentVariableA("PIMORA_BARE_CHILD", nullptr);
  ASSERT_TRUE(started);

  // Answer the child's boxes until it ends.
  std::vector<std::string> texts;
  std::set<HWND> seen;
  const DWORD end = ::GetTickCount() + 60000;
  while (::WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT && LONG(end - ::GetTickCount()) > 0) {
    HWND box = framework::testing::FindWindowOf(pi.dwProcessId, [&](HWND h) {
      return WindowClass(h) == "#32770" && seen.count(h) == 0 && !MessageBoxText(h).empty();
    });
    if (box == nullptr) continue;
    seen.insert(box);
    texts.push_back(MessageBoxText(box));
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  DWORD code = 1;
  if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 3);
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  EXPECT_EQ(code, 0u) << "the panel without skin and layout did not process frames";
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Missing: QNRes.dll");
  EXPECT_EQ(texts[1], "Missing: QNlayout.bin");
}

}  // namespace
}  // namespace imgproc
