/*
 * Starts, directory indexes and ticks live in three parallel vectors, so one position describes
 * one event. Sort must follow the Add calls, because date lookups are binary searches over the
 * starts. ShowDate then narrows the list to a run of positions, first_ and dayCount_, and the page
 * and hour methods work inside that run. The run is not recomputed when the list changes, so
 * ShowDate has to be called again after that.
 */
#include "backup/event_list.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace backup {

namespace {

auto Key(const storage::SystemTime& t) {
  return std::make_tuple(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

// In month mode the day becomes 0 on both sides of a comparison, so every day of March 2024 gives
// (2024, 3, 0).
auto DateKey(const storage::SystemTime& t, EventList::DateMode mode) {
  return std::make_tuple(t.wYear, t.wMonth, mode == EventList::kDay ? t.wDay : uint16_t(0));
}

}  // namespace

int CompareSystemTime(const storage::SystemTime& a, const storage::SystemTime& b) {
  const auto x = Key(a), y = Key(b);
  return x < y ? -1 : (y < x ? 1 : 0);
}

void EventList::Clear() {
  starts_.clear();
  indexes_.clear();
  selected_.clear();
  hasDate_ = false;
  first_ = -1;
  dayCount_ = 0;
  page_ = 0;
}

void EventList::Add(const storage::SystemTime& start, int index) {
  starts_.push_back(start);
  indexes_.push_back(index);
  selected_.push_back(0);
}

void EventList::Sort() {
  // Sorting positions instead of the starts themselves yields one order that is applied to all
  // three vectors, which keeps each tick with its event.
  std::vector<size_t> order(starts_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return CompareSystemTime(starts_[a], starts_[b]) < 0; });
  std::vector<storage::SystemTime> starts;
  std::vector<int> indexes;
  std::vector<uint8_t> selected;
  for (size_t i : order) {
    starts.push_back(starts_[i]);
    indexes.push_back(indexes_[i]);
    selected.push_back(selected_[i]);
  }
  starts_.swap(starts);
  indexes_.swap(indexes);
  selected_.swap(selected);
}

void EventList::TickAll(bool on) { std::fill(selected_.begin(), selected_.end(), uint8_t(on ? 1 : 0)); }

bool EventList::AnyTicked() const {
  return std::any_of(selected_.begin(), selected_.end(), [](uint8_t s) { return s != 0; });
}

BackupSelection EventList::Selection() const {
  BackupSelection s;
  s.positions = indexes_;
  s.selected = selected_;
  return s;
}

int EventList::FindFirstOfDate(const storage::SystemTime& key, DateMode mode) const {
  const auto want = DateKey(key, mode);
  const auto it =
      std::lower_bound(starts_.begin(), starts_.end(), want,
                       [mode](const storage::SystemTime& t, const decltype(want)& k) { return DateKey(t, mode) < k; });
  // The search stops at the first start not before the key, which may belong to a later date. With
  // events on days 3, 3 and 7, day 5 lands on position 2 and gives -1.
  if (it == starts_.end() || DateKey(*it, mode) != want) return -1;
  return int(it - starts_.begin());
}

uint32_t EventList::DaysWithEvents(int year, int month) const {
  storage::SystemTime key;
  key.wYear = uint16_t(year);
  key.wMonth = uint16_t(month);
  uint32_t days = 0;
  const int first = FindFirstOfDate(key, kMonth);
  if (first < 0) return 0;
  // Sorting makes the month one unbroken run, so the scan ends at the first other month. Day 1
  // sets bit 0 and day 31 bit 30.
  for (int p = first; p < Count() && starts_[size_t(p)].wYear == year && starts_[size_t(p)].wMonth == month; ++p)
    if (starts_[size_t(p)].wDay >= 1 && starts_[size_t(p)].wDay <= 31) days |= 1u << (starts_[size_t(p)].wDay - 1);
  return days;
}

void EventList::ShowDate(const storage::SystemTime& date) {
  hasDate_ = true;
  date_ = date;
  page_ = 0;
  first_ = FindFirstOfDate(date, kDay);
  // Zeroed before the early return, so the hour loops do nothing while first_ is -1.
  dayCount_ = 0;
  if (first_ < 0) return;
  const auto day = DateKey(date, kDay);
  while (first_ + dayCount_ < Count() && DateKey(starts_[size_t(first_ + dayCount_)], kDay) == day) ++dayCount_;
}

int EventList::GoToPage(int typed) {
  const int pages = PageCount();
  // With 250 events there are 3 pages: typing 9 stores page_ 2 and returns 3, while typing 0
  // stores 0 and returns 1.
  if (typed > pages) {
    page_ = pages - 1;
    return pages;
  }
  if (typed >= 1) {
    page_ = typed - 1;
    return typed;
  }
  page_ = 0;
  return 1;
}

std::vector<int> EventList::PagePositions() const {
  std::vector<int> rows;
  if (first_ < 0) return rows;
  // The day count cuts the last page short: page_ 2 of 250 events covers offsets 200 to 249.
  for (int i = page_ * kRowsPerPage; i < dayCount_ && i < (page_ + 1) * kRowsPerPage; ++i) rows.push_back(first_ + i);
  return rows;
}

int EventList::PositionOfRow(int row) const {
  if (first_ < 0 || row < 0 || row >= kRowsPerPage) return -1;
  const int i = page_ * kRowsPerPage + row;
  return i < dayCount_ ? first_ + i : -1;
}

bool EventList::HourHasEvents(int hour) const {
  for (int i = 0; i < dayCount_; ++i)
    if (starts_[size_t(first_ + i)].wHour == hour) return true;
  return false;
}

bool EventList::HourHasTicked(int hour) const {
  for (int i = 0; i < dayCount_; ++i)
    if (starts_[size_t(first_ + i)].wHour == hour && selected_[size_t(first_ + i)]) return true;
  return false;
}

bool EventList::HourAllTicked(int hour) const {
  bool any = false;
  for (int i = 0; i < dayCount_; ++i) {
    if (starts_[size_t(first_ + i)].wHour != hour) continue;
    if (!selected_[size_t(first_ + i)]) return false;
    any = true;
  }
  // An hour without events counts as not all ticked.
  return any;
}

void EventList::ToggleHours(int a, int b) {
  if (a > b) std::swap(a, b);
  a = std::max(a, 0);
  b = std::min(b, kHours - 1);
  for (int h = a; h <= b; ++h) {
    // Decided once per hour, before its ticks change. A partly ticked hour is therefore cleared
    // first, and a second toggle ticks all of it.
    const uint8_t on = HourHasTicked(h) ? 0 : 1;
    for (int i = 0; i < dayCount_; ++i)
      if (starts_[size_t(first_ + i)].wHour == h) selected_[size_t(first_ + i)] = on;
  }
}

std::array<uint16_t, kHours> EventList::HourChannels(const std::function<uint16_t(int)>& videoMask) const {
  std::array<uint16_t, kHours> cells{};
  for (int i = 0; i < dayCount_; ++i) {
    const int p = first_ + i;
    const int h = starts_[size_t(p)].wHour;
    // Masks of events in the same hour are merged, so a channel shows if any of them has its
    // video.
    if (h >= 0 && h < kHours) cells[size_t(h)] |= videoMask(indexes_[size_t(p)]);
  }
  return cells;
}

}  // namespace backup
