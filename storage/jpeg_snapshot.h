// JPEG snapshots through the JPEG library "ijl15.dll" (Windows build only).
#pragma once
#include <cstdint>

namespace storage {

// Encodes a bottom-up 24-bit BGR picture (rows padded to 4 bytes) as a
// 3-channel YCbCr 4:2:0 JPEG into `jpeg`, which holds width x height x 3
// bytes; the library never writes more. Returns the JPEG size in bytes, 0 on
// failure (no library, bad size, a JPEG that would not fit).
int EncodeJpeg(uint8_t* jpeg, const uint8_t* image, int width, int height, int quality);

}  // namespace storage
