// EventList: the events of a recorder disk sorted by start time, with one
// tick per event, and the views the main dialog shows of them: the events of
// one day in pages of 100 rows, the days of a month that have events, and
// the hours of the shown day with their ticked state.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "backup/backup_worker.h"
#include "storage/file_time.h"

namespace backup {

constexpr int kRowsPerPage = 100;
constexpr int kHours = 24;

// Compares year, month, day, hour, minute and second (milliseconds and day
// of the week do not count): -1 earlier, 0 equal, 1 later.
int CompareSystemTime(const storage::SystemTime& a, const storage::SystemTime& b);

class EventList {
 public:
  enum DateMode { kMonth = 1, kDay = 2 };

  void Clear();
  // Events in the disk's order; index is the directory index.
  void Add(const storage::SystemTime& start, int index);
  // Sorts by start time; events with equal times keep their order.
  void Sort();

  int Count() const { return int(starts_.size()); }
  const storage::SystemTime& Start(int pos) const { return starts_[size_t(pos)]; }
  int Index(int pos) const { return indexes_[size_t(pos)]; }
  bool Ticked(int pos) const { return selected_[size_t(pos)] != 0; }
  void SetTicked(int pos, bool on) { selected_[size_t(pos)] = on ? 1 : 0; }
  void Toggle(int pos) { selected_[size_t(pos)] ^= 1; }
  void TickAll(bool on);
  bool AnyTicked() const;
  BackupSelection Selection() const;

  // The first position whose start has the key's year and month (kMonth)
  // or year, month and day (kDay); -1 when there is none.
  int FindFirstOfDate(const storage::SystemTime& key, DateMode mode) const;
  // Bit d - 1 set for every day d of that month with an event.
  uint32_t DaysWithEvents(int year, int month) const;

  // The day shown in the list and the grid.
  void ShowDate(const storage::SystemTime& date);
  bool HasShownDate() const { return hasDate_; }
  const storage::SystemTime& ShownDate() const { return date_; }
  int FirstOfDay() const { return first_; }  // -1 when the day has no events
  int DayCount() const { return dayCount_; }
  int PageCount() const { return dayCount_ == 0 ? 1 : (dayCount_ + kRowsPerPage - 1) / kRowsPerPage; }
  int Page() const { return page_; }
  // Page from the number typed in the page box (1 = the first page): above
  // the page count the last page, below 1 the first. Returns the number the
  // box then shows.
  int GoToPage(int typed);
  // List positions of the rows of the current page.
  std::vector<int> PagePositions() const;
  // The position shown in a row of the current page; -1 outside it.
  int PositionOfRow(int row) const;

  // Hours of the shown day (0..23).
  bool HourHasEvents(int hour) const;
  bool HourHasTicked(int hour) const;
  bool HourAllTicked(int hour) const;
  // The hours between a and b (either order): an hour with a ticked event
  // gets all its events unticked, any other hour all ticked.
  void ToggleHours(int a, int b);
  // Channel masks (bit c: channel c has video) of the events of each hour
  // of the shown day; videoMask gives the mask of a directory index.
  std::array<uint16_t, kHours> HourChannels(const std::function<uint16_t(int index)>& videoMask) const;

 private:
  std::vector<storage::SystemTime> starts_;
  std::vector<int> indexes_;
  std::vector<uint8_t> selected_;
  bool hasDate_ = false;
  storage::SystemTime date_;
  int first_ = -1;
  int dayCount_ = 0;
  int page_ = 0;
};

}  // namespace backup
