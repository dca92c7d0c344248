// A record file of a shaky clip for the program's tests and the benchmark:
// ffmpeg films its test pattern through a jittering crop window and encodes
// MPEG-4 (build time); here its frames become 'XVID' records of a .dvr with
// its .idx, one group per key frame, at a steady rate from a start time.
#pragma once
#include <string>

#include "storage/file_time.h"

namespace stabilizer::testing {

// Frames of the clip made at build time (SHAKY_CLIP_M4V).
constexpr int kShakyWidth = 704;
constexpr int kShakyHeight = 576;
constexpr int kShakyFps = 25;

// Writes dvrPath (and its .idx) from the elementary stream at m4vPath; the
// first frame gets `start`. Returns the number of frames, or 0 with problem
// set.
int WriteShakyDvr(const std::string& m4vPath, const std::string& dvrPath, const storage::FileTime& start,
                  std::string* problem);

}  // namespace stabilizer::testing
