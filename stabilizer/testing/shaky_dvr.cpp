/*
 * Turns an MPEG-4 elementary stream into a record file: the whole stream is read into memory,
 * split into its header and coded frames, and each frame becomes one record with its type, group
 * position and time. The records are gathered first and written in a single call at the end.
 */
#include "stabilizer/testing/shaky_dvr.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "base/endian.h"
#include "fixtures/dvr_folder_builder.h"
#include "fixtures/mpeg4_samples.h"
#include "storage/dvr_paths.h"

namespace stabilizer::testing {

int WriteShakyDvr(const std::string& m4vPath, const std::string& dvrPath, const storage::FileTime& start,
                  std::string* problem) {
  std::ifstream in(m4vPath, std::ios::binary);
  const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened yields no bytes, so this one test covers both a missing and an
  // empty file.
  if (stream.empty()) {
    *problem = "cannot read " + m4vPath;
    return 0;
  }
  const fixtures::Mpeg4Sample clip = fixtures::SplitElementaryStream(stream.data(), stream.size());
  fixtures::BuiltDvrFile file;
  file.dvrPath = dvrPath;
  file.idxPath = storage::MakeIndexPath(dvrPath);
  uint8_t groupPosition = 0;
  for (size_t i = 0; i < clip.vops.size(); ++i) {
    const bool key = fixtures::IsKeyVop(clip.vops[i]);
    // Restarts at 1 on a key frame: key, other, other, key gives 1, 2, 3, 1.
    groupPosition = key ? 1 : uint8_t(groupPosition + 1);
    fixtures::ExpectedRecord r;
    r.info.sequence = uint32_t(i);
    r.info.frameType = key ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
    r.info.width = kShakyWidth;
    r.info.height = kShakyHeight;
    r.info.frameRate = kShakyFps;
    r.info.groupPosition = groupPosition;
    r.info.codecTag = base::MakeFourCc('X', 'V', 'I', 'D');
    // Computed from the index, not summed, so rounding cannot build up; at 25 frames a second,
    // frame 3 lies 120 ms after start.
    r.info.time = storage::AddMs(start, int64_t(i) * 1000 / kShakyFps);
    // Key frames carry the stream header, as the encoder writes them.
    if (key) r.payload = clip.streamHeader;
    r.payload.insert(r.payload.end(), clip.vops[i].begin(), clip.vops[i].end());
    // Must follow both payload steps, so that a key frame's length includes the header.
    r.info.length = uint32_t(r.payload.size());
    file.records.push_back(std::move(r));
  }
  try {
    fixtures::WriteDvrFile(file, true);
  } catch (const std::exception& e) {
    *problem = e.what();
    return 0;
  }
  return int(file.records.size());
}

}  // namespace stabilizer::testing
