/*
 * Estimates the megabytes a backup takes by selecting each ticked event in turn and adding up its
 * size, so the database is left on the last event selected.
 */
#include "backup/space_check.h"

#include <algorithm>

namespace backup {

uint64_t RequiredMBForEvent(uint32_t seconds, uint64_t dataSectors) {
  const uint64_t n = seconds;
  // Each term is floored plus one: 3600 s with 204800 sectors give 1 + 27 + 101 = 129. The 64-bit
  // n keeps 7800 * n from overflowing.
  return ((24 * n) >> 20) + 1 + ((7800 * n) >> 20) + 1 + (dataSectors >> 11) + 1;
}

uint64_t SelectedEventSectors(storage::CDiskDatabase& database) {
  uint64_t sectors = 0;
  if (database.Kind() == storage::kDiskKind3) {
    const size_t streams = std::min<size_t>(database.SelectedStreamTable().streams.size(), storage::kMaxStreams);
    for (size_t k = 0; k < streams; ++k) sectors += database.GetStreamSize(int(k));
    return sectors;
  }
  const std::vector<uint32_t>& index = database.SelectedSecondIndex();
  for (size_t s = 1; s < index.size(); ++s)
    if (index[s] > index[s - 1]) sectors += index[s] - index[s - 1];
  return sectors;
}

uint64_t ComputeRequiredMB(storage::CDiskDatabase& database, const BackupSelection& selection,
                           const std::function<void(int)>& progress) {
  uint64_t required = 0;
  const size_t count = selection.positions.size();
  for (size_t i = 0; i < count; ++i) {
    // SelectEvent must come first, as the length and sectors are those of the selected event.
    if (selection.IsTicked(i) && database.SelectEvent(selection.positions[i]) && database.SelectedLength() >= 1)
      required += RequiredMBForEvent(database.SelectedLength(), SelectedEventSectors(database));
    // Five positions report 0, 25, 50, 75, 100; a single one would divide by zero.
    if (progress) progress(count > 1 ? int(uint64_t(i) * 100 / (count - 1)) : 100);
  }
  return required;
}

}  // namespace backup
