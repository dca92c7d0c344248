// Output sizes with line and pixel doubling (bytes checked by hand), frame
// rates and progress of exports with ranges of no length, marker places, and
// the status, time and message texts.
#include <gtest/gtest.h>

#include <vector>

#include "stabilizer/app/export_rules.h"

namespace stabilizer {
namespace {

TEST(ExportRules, OutputSizeFollowsTheDoublingRule) {
  struct Case {
    int w, h, outW, outH;
    bool lines, pixels;
  } cases[] = {
      {704, 240, 704, 480, true, false}, {720, 288, 720, 576, true, false},  {352, 480, 704, 480, false, true},
      {352, 576, 704, 576, false, true}, {352, 288, 352, 288, false, false}, {704, 576, 704, 576, false, false},
      {640, 320, 640, 640, true, false}, {638, 240, 638, 240, false, false}, {300, 400, 300, 400, false, false},
  };
  for (const Case& c : cases) {
    const OutputSize s = AviOutputSize(c.w, c.h);
    EXPECT_EQ(s.width, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(s.doubleLines, c.lines);
    EXPECT_EQ(s.doublePixels, c.pixels);
  }
}

TEST(ExportRules, DoublingCopiesBytesAsTheRuleSays) {
  // One pixel pair Y0 U Y1 V on each of two lines, pixels doubled.
  const std::vector<uint8_t> yuy2 = {10, 20, 30, 40, 50, 60, 70, 80};
  OutputSize s{4, 2, false, true};
  std::vector<uint8_t> out(4 * 2 * 2);
  DoubleYuy2(yuy2.data(), 2, 2, s, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 10, 40, 30, 20, 30, 40, 50, 60, 50, 80, 70, 60, 70, 80}));

  // Lines doubled.
  s = OutputSize{2, 4, true, false};
  out.assign(2 * 2 * 4, 0);
  DoubleYuy2(yuy2.data(), 2, 2, s, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 50, 60, 70, 80, 50, 60, 70, 80}));

  // RGB24, two pixels of one line, pixels doubled.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
  s = OutputSize{4, 1, false, true};
  out.assign(12, 0);
  DoubleRgb24(rgb.data(), 2, 1, s, out.data());
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
}

TEST(ExportRules, RatesAndProgressSurviveRangesOfNoLength) {
  EXPECT_EQ(FileFrameRate(249, 10000), 25);
  EXPECT_EQ(FileFrameRate(0, 0), 1000);  // one frame in no time: bounded
  EXPECT_EQ(FileFrameRate(0, 5000), 1);  // below one a second: 1
  EXPECT_EQ(FileFrameRate(10, -5), 1000);
  EXPECT_EQ(ProgressPercent(0, 0), 100);
  EXPECT_EQ(ProgressPercent(500, 1000), 50);
  EXPECT_EQ(ProgressPercent(2000, 1000), 100);
  EXPECT_EQ(ProgressPercent(-5, 1000), 0);
}

TEST(ExportRules, MarkersStayOnTheBar) {
  const storage::FileTime first = storage::FileTime::FromTicks(1000000000ull);
  const storage::FileTime half = storage::AddMs(first, 30000);
  EXPECT_EQ(MarkerOffset(half, first, 60000, 976), 488);
  EXPECT_EQ(MarkerOffset(half, first, 0, 976), 0);  // a file of one instant
  EXPECT_EQ(MarkerOffset(storage::AddMs(first, 90000), first, 60000, 976), 976);
}

TEST(ExportRules, Texts) {
  EXPECT_EQ(StatusText(0, 0), "INITIATING .       (00%)");
  EXPECT_EQ(StatusText(4, 57), "INITIATING .....   (57%)");
  EXPECT_EQ(StatusText(5, 100), "INITIATING .       (100%)");
  EXPECT_EQ(StatusText(1, -1), "PROCESSING, PLEASE WAIT ..    ");
  storage::FileTime t;
  ASSERT_TRUE(storage::SystemTimeToFileTime(storage::MakeSystemTime(2009, 3, 5, 7, 8, 9, 45), t));
  EXPECT_EQ(FrameTimeText(t), "2009/03/05, 07:08:09.045");
  EXPECT_EQ(ClockText(t), "07:08:09");
  EXPECT_EQ(
      ExpandMessageText("DVR system is running now!\\nPlease close DVR and run Vessary again!", "Vessary", "Brolvin"),
      "DVR system is running now!\nPlease close DVR and run Brolvin again!");
  EXPECT_EQ(ExpandMessageText("a\\nb"), "a\nb");
}

}  // namespace
}  // namespace stabilizer
