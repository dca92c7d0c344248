// Test helpers for record files: every record of a .dvr read back with its
// position and links, and a check of the links and the .idx against the
// positions actually found in the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "storage/dvr_record_file.h"

namespace storage {

struct ReadBackRecord {
  FrameInfo info;  // data null
  std::vector<uint8_t> payload;
  uint64_t position = 0;
  uint32_t backLink = 0;
  uint32_t forwardLink = 0;
};

// Every record of the file in order, through the project's reader; stops at
// the first record the reader refuses.
inline std::vector<ReadBackRecord> ReadAllRecords(const std::string& dvrPath,
                                                  const DvrFileLimits& limits = DvrFileLimits::Backup()) {
  std::vector<ReadBackRecord> out;
  CDvrRecordFile file(limits);
  if (!file.Open(dvrPath)) return out;
  std::vector<uint8_t> buffer(1024000);
  FrameInfo info;
  info.data = buffer.data();
  info.capacity = uint32_t(buffer.size());
  uint64_t position = 0;
  while (file.ReadNextRecord(&info, true)) {
    ReadBackRecord r;
    r.info = info;
    r.info.data = nullptr;
    r.info.capacity = 0;
    r.payload.assign(buffer.begin(), buffer.begin() + info.length);
    r.position = position;
    r.backLink = file.CurrentHeader().backLink;
    r.forwardLink = file.CurrentHeader().forwardLink;
    position += DvrRecordSize(info.length);
    out.push_back(std::move(r));
  }
  return out;
}

// Empty when the back and forward links of every record lead where they
// should (a key record back to the previous key record or 0; any other
// record back to its key record; every record forward to the next key
// record, or just past the end of the file in the last group) and the .idx
// lists exactly the key records with their positions and times. Otherwise
// the first problem found.
inline std::string CheckLinksAndIndex(const std::string& dvrPath, const std::vector<ReadBackRecord>& records) {
  const uint64_t fileSize = base::testing::ReadFileBytes(dvrPath).size();
  std::vector<size_t> keys;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].info.frameType == kFrameTypeKeyVideo) keys.push_back(i);
  size_t group = SIZE_MAX;
  for (size_t i = 0; i < records.size(); ++i) {
    const ReadBackRecord& r = records[i];
    if (r.info.frameType == kFrameTypeKeyVideo) group = group == SIZE_MAX ? 0 : group + 1;
    if (group == SIZE_MAX) return "record " + std::to_string(i) + " comes before the first key record";
    const uint64_t key = records[keys[group]].position;
    const uint64_t next = group + 1 < keys.size() ? records[keys[group + 1]].position : fileSize;
    if (r.forwardLink != next - r.position) return "forward link of record " + std::to_string(i);
    if (r.info.frameType == kFrameTypeKeyVideo) {
      const uint64_t prev = group > 0 ? records[keys[group - 1]].position : r.position;
      if (r.backLink != r.position - prev) return "back link of key record " + std::to_string(i);
    } else if (r.backLink != r.position - key) {
      return "back link of record " + std::to_string(i);
    }
  }
  const std::vector<uint8_t> idx = base::testing::ReadFileBytes(MakeIndexPath(dvrPath));
  if (idx.size() != keys.size() * kDvrIndexEntrySize)
    return "index holds " + std::to_string(idx.size() / kDvrIndexEntrySize) + " entries for " +
           std::to_string(keys.size()) + " key records";
  for (size_t k = 0; k < keys.size(); ++k) {
    DvrIndexEntry e;
    ParseDvrIndexEntry(idx.data() + k * kDvrIndexEntrySize, e);
    if (!e.HasMagic() || e.position != records[keys[k]].position || e.time != records[keys[k]].info.time)
      return "index entry " + std::to_string(k);
  }
  return "";
}

}  // namespace storage
