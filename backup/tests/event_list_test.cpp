// The event list: sorting keeps equal times in order and stays fast on
// sorted input, days are found from position 0 and past any number of
// events, pages of 100 rows, and ticking by hours.
#include <gtest/gtest.h>

#include "backup/event_list.h"

namespace backup {

namespace {

// The tests stay within March 2009, so a day and a time are enough to place an event.
storage::SystemTime T(int d, int h, int m = 0, int s = 0) { return storage::MakeSystemTime(2009, 3, d, h, m, s); }

TEST(EventList, SortsByStartKeepingEqualTimesInOrder) {
  EventList list;
  list.Add(T(6, 8), 0);
  list.Add(T(5, 9), 1);
  list.Add(T(5, 7), 2);
  list.Add(T(5, 9), 3);
  list.Add(T(5, 9, 0, 0), 4);
  // Ticks go by position, and before Sort the positions are the order of adding, so this ticks
  // index 1. Sorting puts index 2 in front and index 0 last, which leaves index 1 at position 1.
  list.SetTicked(1, true);
  list.Sort();
  std::vector<int> order;
  for (int p = 0; p < list.Count(); ++p) order.push_back(list.Index(p));
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 4, 0}));
  EXPECT_TRUE(list.Ticked(1)) << "the tick moves with its event";
  EXPECT_FALSE(list.Ticked(0));
}

TEST(EventList, ADayIsFoundWhereverItStartsAndHoweverLong) {
  EventList list;
  // 20,000 events on the 5th (more than any walk-back limit), then the 6th.
  for (int i = 0; i < 20000; ++i) list.Add(T(5, i / 3600 % 24, i / 60 % 60, i % 60), i);
  // The events before these are one second apart, 00:00:00 to 05:33:19, and take positions 0 to
  // 19999, so the 6th begins at 20000.
  for (int i = 0; i < 5; ++i) list.Add(T(6, 1, i), 20000 + i);
  list.Sort();
  EXPECT_EQ(list.FindFirstOfDate(T(5, 0), EventList::kDay), 0);
  EXPECT_EQ(list.FindFirstOfDate(T(6, 0), EventList::kDay), 20000);
  EXPECT_EQ(list.FindFirstOfDate(T(7, 0), EventList::kDay), -1);
  // kMonth disregards the day: nothing starts on the 28th, but March has events, so its first one
  // is found.
  EXPECT_EQ(list.FindFirstOfDate(T(28, 0), EventList::kMonth), 0);
  // Bit 0 stands for day 1, so the 5th and 6th are bits 4 and 5.
  EXPECT_EQ(list.DaysWithEvents(2009, 3), (1u << 4) | (1u << 5));
  EXPECT_EQ(list.DaysWithEvents(2009, 4), 0u);
  list.ShowDate(T(5, 0));
  EXPECT_EQ(list.DayCount(), 20000);
  EXPECT_EQ(list.PageCount(), 200);
}

TEST(EventList, PagesOfAHundredRows) {
  struct Case {
    int events;
    int typed;
    int pages;
    int box;
    int page;
    size_t rows;
  } cases[] = {
      {250, 1, 3, 1, 0, 100},  {250, 7, 3, 3, 2, 50},  {250, 0, 3, 1, 0, 100},
      {250, -4, 3, 1, 0, 100}, {200, 3, 2, 2, 1, 100},  // exactly two pages: no empty third page
      {0, 1, 1, 1, 0, 0},      {1, 2, 1, 1, 0, 1},
  };
  // Typing 7 for 250 events is held to the last page: the box shows 3, the page counted from 0 is
  // 2, and 50 rows remain.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.events) + " events, typed " + std::to_string(c.typed));
    EventList list;
    for (int i = 0; i < c.events; ++i) list.Add(T(5, 10, i / 60, i % 60), i);
    // This event of the day before sorts to position 0, so the shown day's rows begin at position
    // 1.
    list.Add(T(4, 10), 9999);
    list.Sort();
    list.ShowDate(T(5, 0));
    EXPECT_EQ(list.PageCount(), c.pages);
    EXPECT_EQ(list.GoToPage(c.typed), c.box);
    EXPECT_EQ(list.Page(), c.page);
    EXPECT_EQ(list.PagePositions().size(), c.rows);
    if (c.rows) {
      EXPECT_EQ(list.PositionOfRow(0), 1 + c.page * 100);
    }
  }
}

TEST(EventList, DraggingOverHoursTicksThenUnticksThem) {
  EventList list;
  for (int h : {8, 9, 9, 12, 14, 15}) list.Add(T(5, h, list.Count()), list.Count());
  list.Add(T(6, 10), 99);
  list.Sort();
  list.ShowDate(T(5, 0));
  // The drag runs backwards, from 14 to 9, and must cover the same hours as 9 to 14.
  list.ToggleHours(14, 9);
  for (int p = 0; p < list.Count(); ++p) {
    const int h = list.Start(p).wHour;
    EXPECT_EQ(list.Ticked(p), list.Start(p).wDay == 5 && h >= 9 && h <= 14) << p;
  }
  EXPECT_TRUE(list.HourAllTicked(9));
  EXPECT_FALSE(list.HourHasEvents(10));
  EXPECT_FALSE(list.HourAllTicked(10));
  list.SetTicked(2, false);  // one of hour 9
  EXPECT_TRUE(list.HourHasTicked(9));
  EXPECT_FALSE(list.HourAllTicked(9));
  list.ToggleHours(9, 9);
  EXPECT_FALSE(list.HourHasTicked(9)) << "an hour with a ticked event is cleared";
  // Both events of hour 9 are unticked by now, yet their masks still count: 2 | 4 = 6.
  const auto cells = list.HourChannels([](int index) { return uint16_t(1u << index); });
  EXPECT_EQ(cells[9], (1u << 1) | (1u << 2));
  EXPECT_EQ(cells[10], 0u);
}

}  // namespace

}  // namespace backup
