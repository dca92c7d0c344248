/*
 * Holds the disk operations built on ReadSectors and WriteSectors: exact-count transfers,
 * recognising the disk kind from sector 0, and repairing the directory entry of an event.
 * RepairEventEntry reads the header, drops overwritten events from the ring if needed, writes the
 * header to sectors 0 and 1, and only then updates the entry. A false result can therefore come
 * after the header has changed on disk.
 */
#include "storage/physical_disk.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "storage/recorder_time.h"

namespace storage {

using namespace base;

std::string FormatDriveSize(const DiskGeometry& geometry) {
  char text[32];
  // The shift drops the fraction of a binary gigabyte: 500,107,862,016 bytes show as 465.
  std::snprintf(text, sizeof text, "%d GBytes", int(geometry.SizeBytes() >> 30));
  return text;
}

std::string PhysicalDrivePath(int driveNumber) {
  char path[40];
  std::snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%d", driveNumber);
  return path;
}

CPhysicalDisk::CPhysicalDisk(DiskAccess access) : access_(access) {}

CPhysicalDisk::~CPhysicalDisk() { Close(); }

bool CPhysicalDisk::IsOpen() const { return open_; }

bool CPhysicalDisk::ReadSectorsExact(uint64_t sector, uint32_t count, void* buffer) {
  // A count of zero is a failure here, and so is a short read.
  return count > 0 && ReadSectors(sector, count, buffer) == uint64_t(count) * kSectorSize;
}

bool CPhysicalDisk::WriteAll(uint64_t sector, uint32_t count, const void* buffer) {
  return WriteSectors(sector, count, buffer) == int64_t(count) * kSectorSize;
}

int CPhysicalDisk::ReadDiskSignature() {
  uint8_t sector[kSectorSize];
  // An unreadable first sector gives the same answer as a disk of another format.
  if (!ReadSectorsExact(0, 1, sector)) return kNotRecorderDisk;
  return DiskKindFromSector(sector);
}

uint32_t CPhysicalDisk::DateToSeconds(const uint8_t date[6]) { return RecorderDateToSeconds(date); }

bool CPhysicalDisk::RepairEventEntry(uint32_t newLength, uint32_t entryPosition, uint32_t c) {
  if (!CanWrite()) return false;
  uint8_t header[kSectorSize];
  if (!ReadSectorsExact(0, 1, header)) return false;
  const int kind = DiskKindFromSector(header);
  if (kind != kDiskKind1 && kind != kDiskKind2) return false;
  const DiskHeader12 h = ParseDiskHeader12(kind, header);
  const uint32_t ring = kind == kDiskKind1 ? kKind1Slots : kKind2Slots;
  // Set only in the buffer here; it reaches the disk with the header writes below, whether or not
  // the ring start moves.
  StoreBe32(header + 112, kRepairMarkerValue);

  if (c != h.first && h.count > 1) {
    // The ring has wrapped (c moved past the header's first entry): the new
    // length's data overwrote the oldest events. Walk from the oldest entry,
    // summing lengths until they cover the new length, and drop exactly the
    // entries summed. The walk stays inside the entries in use and never
    // reaches the last one, the event being repaired.
    const uint32_t limit = h.count - 1;
    uint32_t m = 0;
    uint64_t sum = 0;
    uint8_t sector[kSectorSize];
    // No sector has this number, so the first pass always loads one; later entries in the same
    // sector reuse it.
    uint64_t loadedSector = UINT64_MAX;
    uint32_t entry = h.first;  // from 1
    do {
      const uint32_t slot = (entry - 1) % ring;
      const uint64_t s = uint64_t(h.directorySector) + slot / kEntriesPerSector;
      if (s != loadedSector) {
        if (!ReadSectorsExact(s, 1, sector)) return false;
        loadedSector = s;
      }
      sum += LoadBe32(sector + (slot % kEntriesPerSector) * kEntryBytes + 6);
      ++m;
      // Entry numbers run from 1 to ring, so the entry after number ring is 1.
      entry = entry % ring + 1;
    } while (newLength > sum && m < limit);
    // With a ring of 10, first at 9 and m at 3, entries 9, 10 and 1 go and the new first is 2.
    const uint32_t first = (h.first - 1 + m) % ring + 1;
    StoreFirstAndCount(kind, header, first, h.count - m);
  }
  bool ok = WriteAll(0, 1, header);
  // The write stands before the && so that the second copy is attempted even if the first failed.
  ok = WriteAll(1, 1, header) && ok;

  // entryPosition counts from 0 and is used as the slot directly, unlike h.first, which counts
  // from 1.
  const uint64_t entrySector = uint64_t(h.directorySector) + entryPosition / kEntriesPerSector;
  uint8_t sector[kSectorSize];
  if (!ReadSectorsExact(entrySector, 1, sector)) return false;
  uint8_t* e = sector + (entryPosition % kEntriesPerSector) * kEntryBytes;
  EventInfo entry;
  // Parsed before the length is overwritten, so the repaired end is worked out from the entry as
  // it stood on disk plus the new length.
  ParseEntry(e, entry);
  StoreBe32(e + 6, newLength);
  StoreBe32(e + 21, entry.RepairedEndSeconds(newLength));
  ok = WriteAll(entrySector, 1, sector) && ok;
  return ok;
}

}  // namespace storage
