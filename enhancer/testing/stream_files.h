// Record files of one stream for the enhancer's tests: groups of frames of
// any FourCC with payloads made by the caller, an audio record at the start
// of every second, and runs of lost-video records ("VideoLoss") between
// groups. Written with the fixtures' record-file writer (links and index).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/dvr_folder_builder.h"
#include "storage/file_time.h"

namespace enhancer::testing {

struct StreamLayout {
  uint32_t fourcc = 0;
  int width = 352, height = 288;
  int groups = 3;
  int groupLength = 6;  // frames per group, the key frame first
  int frameMs = 100;    // time between records
  bool audio = true;    // one 4,040-byte audio record at every whole second
  // group number -> lost-video records written before that group
  std::vector<std::pair<int, int>> lossBefore;
  // Payload of video frame `index` (counted over the stream), key or not.
  std::function<fixtures::Bytes(int index, bool key)> payload;
  storage::FileTime start = storage::FileTime::FromTicks(128000000000000000ull);
};

// The records of the stream in file order, positions not yet filled.
std::vector<fixtures::ExpectedRecord> MakeStreamRecords(const StreamLayout& layout);
// Writes path (a .dvr) and its .idx; the built file lists every record.
fixtures::BuiltDvrFile WriteStreamFile(const std::string& dvrPath, const StreamLayout& layout);

}  // namespace enhancer::testing
