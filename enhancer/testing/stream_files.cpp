/*
 * Builds a list of video, audio and lost-video records from a StreamLayout and writes it as a
 * record file. MakeStreamRecords creates each video record, and its stamp step gives the sequence
 * number and time, so records must be stamped in file order.
 */
#include "enhancer/testing/stream_files.h"

#include "storage/dvr_paths.h"
#include "storage/frame_info.h"

namespace enhancer::testing {

std::vector<fixtures::ExpectedRecord> MakeStreamRecords(const StreamLayout& layout) {
  std::vector<fixtures::ExpectedRecord> out;
  uint32_t sequence = 0;
  int64_t ms = 0;
  int64_t nextAudio = 0;
  int videoIndex = 0;
  const auto stamp = [&](fixtures::ExpectedRecord& r) {
    // An audio record that is due goes in front of the video record and takes the lower sequence
    // number; with 100 ms frames this happens at 0, 1000, 2000 ms and so on.
    if (layout.audio && ms >= nextAudio) {
      fixtures::ExpectedRecord a;
      a.info.sequence = sequence++;
      a.info.frameType = storage::kFrameTypeAudio;
      a.info.codecTag = storage::kCodecTagImaAdpcm;
      a.info.time = storage::AddMs(layout.start, nextAudio);
      a.payload.assign(storage::kImaAdpcmRecordBytes, 0x11);
      a.info.length = storage::kImaAdpcmRecordBytes;
      out.push_back(std::move(a));
      nextAudio += 1000;
    }
    r.info.sequence = sequence++;
    r.info.width = uint16_t(layout.width);
    r.info.height = uint16_t(layout.height);
    // Whole division: 100 ms gives 10 and 300 ms gives 3. frameMs must not be 0.
    r.info.frameRate = uint8_t(1000 / layout.frameMs);
    r.info.time = storage::AddMs(layout.start, ms);
    r.info.length = uint32_t(r.payload.size());
    out.push_back(std::move(r));
    ms += layout.frameMs;
  };
  for (int g = 0; g < layout.groups; ++g) {
    for (const auto& [group, count] : layout.lossBefore) {
      if (group != g) continue;
      for (int i = 0; i < count; ++i) {
        fixtures::ExpectedRecord r;
        r.info.frameType = storage::kFrameTypeVideo;
        r.info.groupPosition = 0;
        r.info.codecTag = layout.fourcc;
        const char text[10] = {'V', 'i', 'd', 'e', 'o', 'L', 'o', 's', 's', 0};
        r.payload.assign(text, text + 10);
        stamp(r);
      }
    }
    for (int f = 0; f < layout.groupLength; ++f) {
      fixtures::ExpectedRecord r;
      const bool key = f == 0;
      r.info.frameType = key ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
      // Positions start at 1; lost-video records carry 0.
      r.info.groupPosition = uint8_t(f + 1);
      r.info.codecTag = layout.fourcc;
      // videoIndex skips lost-video records, so a stream yields the same payloads with and without
      // gaps.
      r.payload = layout.payload(videoIndex++, key);
      stamp(r);
    }
  }
  return out;
}

fixtures::BuiltDvrFile WriteStreamFile(const std::string& dvrPath, const StreamLayout& layout) {
  fixtures::BuiltDvrFile file;
  file.dvrPath = dvrPath;
  file.idxPath = storage::MakeIndexPath(dvrPath);
  file.records = MakeStreamRecords(layout);
  fixtures::WriteDvrFile(file, true);
  return file;
}

}  // namespace enhancer::testing
