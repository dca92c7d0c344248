// The greedy deinterlacer of "deinterlace.dll": a known answer worked out by
// hand, every form against the plain one on random frames of awkward sizes,
// refused arguments, and (under Windows) the DLL's export.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "outside/deinterlace/greedy_forms.h"
#include "outside/include/deinterlace_dll.h"

#if defined(_WIN32)
#include "outside/testing/standin_library.h"
#endif

namespace {

using deinterlace::DeinterlaceGreedyFrame;
using deinterlace::GreedyForm;

std::vector<uint8_t> RandomFrame(long width, long height, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> frame(static_cast<size_t>(width) * 2 * height);
  for (auto& b : frame) {
    b = static_cast<uint8_t>(rng());
  }
  return frame;
}

TEST(DeinterlaceGreedy, KnownAnswerOnAFourLineFrame) {
  // 2 pixels = 4 bytes a line. Line 1 sits between lines 0 and 2; line 3 has
  // no line below it and stays.
  std::vector<uint8_t> frame = {
      10, 200, 0,   255,  // line 0
      30, 100, 255, 0,    // line 1: 30 above both -> 15, 100 inside, 255 above both -> 0, 0 below both -> 129
      20, 50,  1,   3,    // line 2
      99, 99,  99,  99,   // line 3
  };
  ASSERT_TRUE(DeinterlaceGreedyFrame(frame.data(), 2, 4, GreedyForm::kPlain));
  const std::vector<uint8_t> expected = {10, 200, 0, 255, 15, 100, 0, 129, 20, 50, 1, 3, 99, 99, 99, 99};
  EXPECT_EQ(frame, expected);
}

TEST(DeinterlaceGreedy, EveryFormAgreesWithThePlainOne) {
  const long sizes[][2] = {{1, 3}, {7, 5}, {8, 2}, {9, 9}, {33, 17}, {352, 240}, {703, 577}, {720, 576}};
  for (const auto& size : sizes) {
    for (const GreedyForm form : {GreedyForm::kSse2}) {
      std::vector<uint8_t> plain = RandomFrame(size[0], size[1], static_cast<uint32_t>(size[0] * 131 + size[1]));
      std::vector<uint8_t> other = plain;
      ASSERT_TRUE(DeinterlaceGreedyFrame(plain.data(), size[0], size[1], GreedyForm::kPlain));
      ASSERT_TRUE(DeinterlaceGreedyFrame(other.data(), size[0], size[1], form));
      EXPECT_EQ(plain, other) << size[0] << "x" << size[1];
    }
  }
}

TEST(DeinterlaceGreedy, BadArgumentsLeaveTheFrameAlone) {
  std::vector<uint8_t> frame = RandomFrame(4, 4, 7);
  const std::vector<uint8_t> before = frame;
  const long bad[][2] = {{0, 4}, {4, 0}, {-4, 4}, {4, -1}, {DEINTERLACE_DLL_MAX_SIDE + 1, 4}};
  for (const auto& size : bad) {
    EXPECT_FALSE(DeinterlaceGreedyFrame(frame.data(), size[0], size[1], deinterlace::BestGreedyForm()));
  }
  EXPECT_FALSE(DeinterlaceGreedyFrame(nullptr, 4, 4, GreedyForm::kPlain));
  EXPECT_EQ(frame, before);
}

#if defined(_WIN32)
TEST(DeinterlaceGreedy, TheLibrarysExportGivesThePlainFormsBytes) {
  StandinLibrary dll("deinterlace.dll");
  ASSERT_TRUE(dll.Loaded());
  auto greedy = dll.Bind<DeinterlaceGreedy_SSE2_fn>("DeinterlaceGreedy_SSE2");
  ASSERT_NE(greedy, nullptr);
  std::vector<uint8_t> plain = RandomFrame(720, 576, 11);
  std::vector<uint8_t> via_dll = plain;
  ASSERT_TRUE(DeinterlaceGreedyFrame(plain.data(), 720, 576, GreedyForm::kPlain));
  greedy(via_dll.data(), 720, 576);
  EXPECT_EQ(plain, via_dll);
  greedy(nullptr, 720, 576);  // refused, no crash
}
#endif

}  // namespace
