// SegmentMarkers: the three presses of the A-B button, the refusal of a
// segment that is too short and the swap of a B before A, with the slider's
// markers, for both kinds of position the engines use.
#include <gtest/gtest.h>

#include <vector>

#include "player/playback/player_time.h"
#include "player/playback/segment_markers.h"
#include "player/testing/engine_fakes.h"

namespace player {

namespace {

// One press: where playback is, where the knob is, and what must follow.
template <typename Position>
struct PressCase {
  Position at;
  int knob;
  typename SegmentMarkers<Position>::Press press;
  bool set;
  Position a, b;  // checked when set
  int markerA, markerB;
};

template <typename Position, typename Distance>
void Walk(const std::vector<PressCase<Position>>& presses, Distance distance, int64_t minDistance) {
  SegmentMarkers<Position> segment;
  FakePanel panel;
  segment.Reset(&panel);
  std::vector<int> expectedMessages;
  for (size_t i = 0; i < presses.size(); ++i) {
    const PressCase<Position>& c = presses[i];
    SCOPED_TRACE(i);
    panel.knobOffset = c.knob;
    EXPECT_EQ(segment.Toggle(c.at, distance, minDistance, &panel), c.press);
    EXPECT_EQ(segment.IsSet(), c.set);
    if (c.set) {
      EXPECT_EQ(segment.A(), c.a);
      EXPECT_EQ(segment.B(), c.b);
    }
    EXPECT_EQ(panel.markerA, c.markerA);
    EXPECT_EQ(panel.markerB, c.markerB);
    if (c.press == SegmentMarkers<Position>::Press::TooShort) expectedMessages.push_back(20);
    EXPECT_EQ(panel.messages, expectedMessages);
  }
}

TEST(SegmentMarkers, IndexSecondsOfAHalfRateEvent) {
  using P = SegmentMarkers<int>::Press;
  // A half-rate index second is two seconds: B needs more than one index
  // second between the ends.
  const auto distance = [](int current, int a) { return int64_t{current - a} * 2; };
  Walk<int>(
      {
          {10, 40, P::SetA, false, 0, 0, 40, -1},
          {11, 45, P::TooShort, false, 0, 0, 40, -1},
          {9, 35, P::TooShort, false, 0, 0, 40, -1},
          {12, 50, P::SetB, true, 10, 12, 40, 50},
          {30, 90, P::Cleared, false, 0, 0, -1, -1},
          {20, 70, P::SetA, false, 0, 0, 70, -1},
          {18, 60, P::Swapped, true, 18, 20, 60, 70},  // the old A's marker moves to B
          {18, 60, P::Cleared, false, 0, 0, -1, -1},
      },
      distance, 3);
}

TEST(SegmentMarkers, FileTimesInMilliseconds) {
  using P = SegmentMarkers<storage::FileTime>::Press;
  const storage::FileTime t0 = TimeAt(2026, 5, 6, 14, 0, 0), none;
  const auto at = [&](int64_t ms) { return storage::AddMs(t0, ms); };
  const auto distance = [](storage::FileTime current, storage::FileTime a) { return storage::DiffMs(current, a); };
  Walk<storage::FileTime>(
      {
          {t0, 100, P::SetA, false, none, none, 100, -1},
          {at(3000), 130, P::TooShort, false, none, none, 100, -1},  // exactly 3 s is too short
          {at(-3000), 70, P::TooShort, false, none, none, 100, -1},
          {at(-3001), 69, P::Swapped, true, at(-3001), t0, 69, 100},
          {t0, 0, P::Cleared, false, none, none, -1, -1},
          {t0, 100, P::SetA, false, none, none, 100, -1},
          {at(3001), 131, P::SetB, true, t0, at(3001), 100, 131},
      },
      distance, 3000);
}

TEST(SegmentMarkers, ResetForgetsBothEndsAndWorksWithoutAPanel) {
  SegmentMarkers<int> segment;
  segment.Toggle(
      1, [](int c, int a) { return int64_t{c - a}; }, 3, nullptr);
  segment.Toggle(
      9, [](int c, int a) { return int64_t{c - a}; }, 3, nullptr);
  ASSERT_TRUE(segment.IsSet());
  FakePanel panel;
  segment.Reset(&panel);
  EXPECT_FALSE(segment.IsSet());
  EXPECT_FALSE(segment.HasA());
  EXPECT_FALSE(segment.HasB());
  EXPECT_EQ(panel.clears, 1);
}

}  // namespace

}  // namespace player
