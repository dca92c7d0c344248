// Test pictures for the JPEG decoder: a synthetic colour picture (gradients,
// hard-edged shapes, fine stripes and noise, so every frequency occurs),
// written as PPM/PGM and compressed with the cjpeg tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jpegtest {

struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // 3 bytes per pixel, rows top down
};

RgbPicture MakeTestPicture(int width, int height, uint32_t seed = 1);

// Compresses `picture` with cjpeg and the given options (for example
// "-quality 75 -sample 2x2"); grey output when `grey`. The files go to
// `folder`, named after `name`. Returns the JPEG bytes (empty on failure).
std::vector<uint8_t> CompressWithCjpeg(const RgbPicture& picture, const std::string& options, bool grey,
                                       const std::string& folder, const std::string& name);

}  // namespace jpegtest
