// Space check before a backup: an estimate of the megabytes the ticked
// events take in the target folder, against the free space there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "backup/backup_worker.h"
#include "storage/disk_database.h"

namespace backup {

// Megabytes one event needs: the index and header overhead per second and
// the event's data on the recorder disk (in 512-byte sectors), each term
// rounded up to a whole megabyte.
uint64_t RequiredMBForEvent(uint32_t seconds, uint64_t dataSectors);

// Sectors of the selected event's data: kinds 1 and 2 the sum of its
// seconds' spans in the per-second index (a disk that wrapped around
// between two seconds adds nothing for that step, as the reader reads
// nothing there); kind 3 the sum over its streams.
uint64_t SelectedEventSectors(storage::CDiskDatabase& database);

// The sum over the ticked events; progress gets the percentage of list
// positions done.
uint64_t ComputeRequiredMB(storage::CDiskDatabase& database, const BackupSelection& selection,
                           const std::function<void(int percent)>& progress = nullptr);

// Free megabytes of the volume that holds folder (the folder itself is
// asked, so relative, UNC and mounted paths answer for their own volume).
// False, with a reason, when the system cannot tell.
bool GetFreeSpaceMB(const std::string& folder, uint64_t& freeMB, std::string& reason);

}  // namespace backup
