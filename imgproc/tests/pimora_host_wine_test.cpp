// A host of our own loads Pimora.dll as the enhancer does and drives the
// numbered calls: create, show, requests, settings, read-back and destroy.
// Results are forwarded, as the enhancer does, by a synchronous message to the
// host's window, so closing must dispatch messages while it waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <vector>

#include "imgproc/deinterlace.h"
#include "imgproc/frame_pipeline.h"
#include "imgproc/plugin_protocol.h"
#include "imgproc/sharpen.h"

namespace imgproc {
namespace {

constexpr UINT kResultMessage = WM_APP + 1;

struct Result {
  uint32_t code;
  BitmapInfoHeader header;
  std::vector<uint8_t> pixels;
};

std::mutex g_mutex;
std::vector<Result> g_results;
HWND g_window = nullptr;
std::atomic<bool> g_forward{true};

struct Forwarded {
  uint32_t code;
  const uint8_t* pixels;
  const BitmapInfoHeader* header;
};

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kResultMessage) {
    const auto* f = reinterpret_cast<const Forwarded*>(lp);
    std::lock_guard<std::mutex> lock(g_mutex);
    g_results.push_back({f->code, *f->header, std::vector<uint8_t>(f->pixels, f->pixels + f->header->sizeImage)});
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

int32_t HostProc(uint32_t code, void* a, void* b) {
  Forwarded f{code, static_cast<const uint8_t*>(a), static_cast<const BitmapInfoHeader*>(b)};
  if (g_forward) {
    SendMessageW(g_window, kResultMessage, 0, reinterpret_cast<LPARAM>(&f));
  } else {
    HostWindowProc(g_window, kResultMessage, 0, reinterpret_cast<LPARAM>(&f));
  }
  return 0;
}

using SetMsgProcFn = MsgProcHolder* (*)(MsgProcHolder*, MsgProcHolder*);

class PimoraHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"PimoraTestHost";
    RegisterClassW(&wc);
    g_window = CreateWindowW(L"PimoraTestHost", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(g_window, nullptr);
    g_results.clear();
    module_ = LoadLibraryW(L"Pimora.dll");
    ASSERT_NE(module_, nullptr);
    auto setMsgProc = reinterpret_cast<SetMsgProcFn>(GetProcAddress(module_, "SetMsgProc"));
    ASSERT_NE(setMsgProc, nullptr);
    plugin_ = new MsgProcHolder{0xA5A5A5A5u, nullptr};
    host_ = new MsgProcHolder{0x5A5A5A5Au, &HostProc};
    ASSERT_EQ(setMsgProc(plugin_, host_), plugin_);
    EXPECT_EQ(plugin_->reserved, 0xA5A5A5A5u);
    EXPECT_EQ(host_->reserved, 0x5A5A5A5Au);
    ASSERT_NE(plugin_->proc, nullptr);
    Call(kPnlCreate, nullptr, nullptr);
    RECT rect{0, 0, 200, 500};
    Call(kPnlShow, &rect, &g_window);
  }
  void TearDown() override {
    Call(kPnlDestroy, nullptr, nullptr);
    delete plugin_;
    delete host_;
    FreeLibrary(module_);
    DestroyWindow(g_window);
  }
  void Call(uint32_t code, void* a, void* b) { plugin_->proc(code, a, b); }
  void Queue(uint32_t code, void* d1, void* d2, uint32_t flags) {
    PluginRequest r{code, d1, d2, flags};
    Call(kPnlRequest, &r, nullptr);
  }
  // Dispatches this thread's messages until n results have arrived (5 s at most).
  std::vector<Result> Wait(size_t n) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_results.size() >= n || GetTickCount() - start > 5000) return g_results;
      }
      Sleep(1);
    }
  }

  HMODULE module_ = nullptr;
  MsgProcHolder* plugin_ = nullptr;
  MsgProcHolder* host_ = nullptr;
};

std::vector<uint8_t> Picture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 2);
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = static_cast<int>(i % (w * 2)), y = static_cast<int>(i / (w * 2));
    p[i] = static_cast<uint8_t>((((x / 40 + y / 30) % 2) ? 170 : 60) + (y % 2) * 25 + static_cast<int>(rng() % 21));
  }
  return p;
}

TEST_F(PimoraHostTest, ProcessedFramesEqualTheKernelsInOrder) {
  const int w = 704, h = 576;
  std::vector<uint8_t> frame = Picture(w, h, 1);
  PluginFrameFormat format{0, w, h, 16, w * 2, 1, static_cast<uint32_t>(w * h * 2)};
  Queue(kPnlReqFrameOpen, frame.data(), &format, 5);
  auto results = Wait(2);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, kPnlNtfFrame);
  EXPECT_EQ(results[0].header.bitCount, 16);
  EXPECT_TRUE(results[0].pixels == frame);  // neutral settings after opening
  EXPECT_EQ(results[1].code, kPnlNtfOriginal);
  EXPECT_EQ(results[1].header.bitCount, 24);

  // The host's list and block, made with new in this module, freed by the plug-in.
  const FilterSettings chosen{20, 30, 30, 50, 15, 0, 1, 1, 1, 2};
  Queue(kPnlReqSettings, new CFilterList({{kFilterSharpen, 0, 0}, {kFilterNoiseReduce, 0, 0}}),
        new FilterSettings(chosen), 1);
  results = Wait(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[2].code, kPnlNtfFrame);

  // Golden: the kernels called directly in the same order.
  CColorEngine color;
  std::vector<uint8_t> y(w * h), u(w * h / 2), v(w * h / 2), golden(w * h * 2);
  const Yuv422Frame f = Yuv422Frame::Packed(y.data(), u.data(), v.data(), w, h);
  ASSERT_TRUE(color.RgbToPlanar(f, frame.data(), frame.size(), PackedFormat::kYuy2).Ok());
  ASSERT_TRUE(Deinterlace(f.Luma(), DeinterlaceMode::kGreedy).Ok());
  ASSERT_TRUE(color.AdjustBrightnessContrast(f, 20, 30).Ok());
  ASSERT_TRUE(color.AdjustSaturationHue(f, 50, 30).Ok());
  ASSERT_TRUE(color.ApplyGamma(f, 15).Ok());
  ASSERT_TRUE(color.NormalizeLuma(f).Ok());
  ASSERT_TRUE(color.EqualizeLuma(f).Ok());
  ASSERT_TRUE(Sharpen(f.Luma()).Ok());
  CEnhanceEngine engine;
  ASSERT_TRUE(engine.Prepare(w, h).Ok());
  ASSERT_TRUE(engine.NoiseReduce(f).Ok());
  ASSERT_TRUE(color.PlanarToRgb(golden.data(), golden.size(), f, PackedFormat::kYuy2).Ok());
  EXPECT_TRUE(results[2].pixels == golden);

  // Read back: the panel's own objects, walked from this module.
  CFilterList* list = nullptr;
  FilterSettings* settings = nullptr;
  Call(kPnlGetSettings, &list, &settings);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(*settings, chosen);
  ASSERT_EQ(list->Size(), 2u);
  EXPECT_EQ(list->Nodes()[1].type, kFilterNoiseReduce);

  // The current result comes back as RGB24; request codes given directly do nothing.
  Call(kPnlReqFrame, frame.data(), &format);
  Queue(kPnlReqCurrent, nullptr, nullptr, 1);
  results = Wait(4);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[3].code, kPnlNtfCurrent);
  EXPECT_EQ(results[3].header.bitCount, 24);
  EXPECT_EQ(results[3].header.sizeImage, uint32_t(w * h * 3));
}

TEST_F(PimoraHostTest, FrameRequestsOfEveryCodeAnswerInBitOrder) {
  const int w = 720, h = 576;
  std::vector<uint8_t> first = Picture(w, h, 4), second = Picture(w, h, 5);
  PluginFrameFormat format{0, w, h, 16, w * 2, 1, static_cast<uint32_t>(w * h * 2)};
  int on = 1;
  Call(kPnlEnable, &on, nullptr);
  // A reset frame asking for all three results: YUY2 main result, then the
  // thumbnail and the original as RGB24 of the same picture.
  Queue(kPnlReqFrameReset, first.data(), &format, kWantMask);
  auto results = Wait(3);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].code, kPnlNtfFrame);
  EXPECT_EQ(results[0].header.bitCount, 16);
  EXPECT_TRUE(results[0].pixels == first);  // neutral after a reset
  EXPECT_EQ(results[1].code, kPnlNtfThumbnail);
  EXPECT_EQ(results[2].code, kPnlNtfOriginal);
  for (int i : {1, 2}) {
    EXPECT_EQ(results[i].header.bitCount, 24);
    EXPECT_EQ(results[i].header.height, h);
    EXPECT_EQ(results[i].pixels.size(), size_t(w * h * 3));
  }
  EXPECT_TRUE(results[1].pixels == results[2].pixels);
  // The next frame of the file, main result only.
  Queue(kPnlReqFrame, second.data(), &format, kWantMain);
  results = Wait(4);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[3].code, kPnlNtfFrame);
  EXPECT_TRUE(results[3].pixels == second);
}

TEST_F(PimoraHostTest, ListsCrossTheModuleBoundary) {
  const int w = 32, h = 16;
  std::vector<uint8_t> frame = Picture(w, h, 2);
  PluginFrameFormat format{0, w, h, 16, w * 2, 0, static_cast<uint32_t>(w * h * 2)};
  Queue(kPnlReqFrameOpen, frame.data(), &format, 0);
  g_forward = false;  // straight into the collector: thousands of results
  constexpr int kRounds = 2000;
  for (int i = 0; i < kRounds; ++i) {
    std::vector<FilterNode> nodes(1 + i % 8, FilterNode{kFilterSharpen, 0, 0});
    Queue(kPnlReqSettings, new CFilterList(nodes), new FilterSettings(FilterSettings::Neutral()), i + 1 == kRounds);
  }
  const auto results = Wait(1);
  g_forward = true;
  ASSERT_EQ(results.size(), 1u);
  CFilterList* list = nullptr;
  FilterSettings* settings = nullptr;
  Call(kPnlGetSettings, &list, &settings);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Size(), size_t(1 + (kRounds - 1) % 8));
}

TEST_F(PimoraHostTest, DestroyWhileAResultIsBlockedAndFramesQueued) {
  const int w = 704, h = 576;
  std::vector<uint8_t> frame = Picture(w, h, 3);
  PluginFrameFormat format{0, w, h, 16, w * 2, 0, static_cast<uint32_t>(w * h * 2)};
  for (int i = 0; i < 8; ++i) Queue(kPnlReqFrame, frame.data(), &format, 1);
  for (int i = 0; i < 4; ++i) {
    Queue(kPnlReqSettings, new CFilterList({{kFilterNoiseReduce, 0, 0}}), new FilterSettings(FilterSettings::Neutral()),
          1);
  }
  // No messages dispatched yet: the first result waits in SendMessage for this thread.
  Sleep(300);
  const DWORD start = GetTickCount();
  Call(kPnlDestroy, nullptr, nullptr);
  EXPECT_LT(GetTickCount() - start, 5000u);
  std::lock_guard<std::mutex> lock(g_mutex);
  EXPECT_LE(g_results.size(), 2u);  // the one under way (and at most one more); the queue was discarded
}

}  // namespace
}  // namespace imgproc
