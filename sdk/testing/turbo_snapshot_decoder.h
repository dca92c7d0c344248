// The camera pictures' JPEG decoder of the native tests: libjpeg-turbo, with
// the same limits as the Windows build's JPEG library binding. Also a JPEG
// encoder for the tests' snapshots.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/ipcam_client.h"

namespace sdk::testing {

class TurboSnapshotDecoder : public SnapshotDecoder {
 public:
  bool Decode(const uint8_t* jpeg, size_t size, BgrPicture& picture, std::string& why) override;
};

// A JPEG of a BGR picture (rows top first); gray: one channel of the blue bytes.
std::vector<uint8_t> EncodeBgrJpeg(const std::vector<uint8_t>& bgr, int width, int height, bool gray = false);

}  // namespace sdk::testing
