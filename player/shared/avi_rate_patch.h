// Changes the frame rate of a finished AVI file in place. The AVI writer
// creates its video stream at 30 frames per second and learns the real rate
// only at the end, so it rewrites the rate fields once the file is closed.
#pragma once

#include <cstdint>
#include <string>

namespace player {

// Where the fields sit in a file that starts with the standard headers:
// RIFF 'AVI ' (12) + LIST 'hdrl' (12) + 'avih' (8 + 56) + LIST 'strl' (12)
// + 'strh' (8), then AVISTREAMHEADER with dwScale at 20 and dwRate at 24.
constexpr uint32_t kAviMainFramePeriodOffset = 32;  // avih dwMicroSecPerFrame
constexpr uint32_t kAviFirstStreamScaleOffset = 128;
constexpr uint32_t kAviFirstStreamRateOffset = 132;

enum class RatePatchResult {
  kPatched,
  kBadRate,     // frames per second 0, or a rate that does not fit
  kNoFile,      // the file cannot be opened for reading and writing
  kUnexpected,  // the headers are not where the rate fields are looked for
  kWriteFailed,
};

const char* RatePatchResultText(RatePatchResult result);

// Checks that byte 132 is the dwRate of a first stream header of type 'vids'
// whose dwScale is `scale`, then writes fps x scale there and the matching
// frame period (1,000,000 / fps microseconds) into the main header.
RatePatchResult PatchAviFrameRate(const std::string& path, uint32_t fps, uint32_t scale);

}  // namespace player
