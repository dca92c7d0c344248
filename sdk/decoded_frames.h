// The records the SDK hands to its client's callbacks. Both hold only fixed
// -width integers and byte arrays, so their layout is the same in the 32-bit
// Windows build and natively; the asserts below pin it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/endian.h"
#include "storage/file_time.h"

namespace sdk {

constexpr size_t kPictureBytes = 720 * 576 * 2;  // 829,440: the picture area
constexpr size_t kAudioSampleBytes = 64002;
constexpr size_t kMaxAudioDelivery = 64000;  // bytes per audio callback (whole samples)

struct DecodedVideoFrame {
  uint16_t channel;  // from 0
  uint16_t width;    // of the picture delivered (0 when the frame carries none)
  uint16_t height;
  uint16_t length;           // compressed length, low 16 bits
  storage::SystemTime time;  // the frame's time
  uint32_t extra32;          // the frame's extra values (FrameInfo bytes 36..39, 40..41)
  uint16_t extra16;
  uint8_t reserved[2];
  uint32_t lockState;              // 0 none, 17 unlocked with the key words, 1 locked
  uint8_t picture[kPictureBytes];  // YUY2 top row first ('MP42': RGB2), width x height x 2 bytes
};

struct DecodedAudioFrame {
  uint8_t reserved0[4];
  uint32_t fourcc;  // "878$" decoded 16-bit PCM, "INT$" raw data
  uint16_t length;  // bytes in samples
  uint8_t reserved1[24];
  uint8_t samples[kAudioSampleBytes];
};

constexpr uint32_t kAudioFourccPcm = base::MakeFourCc('8', '7', '8', '$');
constexpr uint32_t kAudioFourccRaw = base::MakeFourCc('I', 'N', 'T', '$');

static_assert(sizeof(storage::SystemTime) == 16, "SYSTEMTIME is 16 bytes");
static_assert(sizeof(DecodedVideoFrame) == 829476, "DecodedVideoFrame crosses the library boundary as 829,476 bytes");
static_assert(offsetof(DecodedVideoFrame, time) == 8 && offsetof(DecodedVideoFrame, extra32) == 24 &&
                  offsetof(DecodedVideoFrame, extra16) == 28 && offsetof(DecodedVideoFrame, lockState) == 32 &&
                  offsetof(DecodedVideoFrame, picture) == 36,
              "DecodedVideoFrame layout");
static_assert(sizeof(DecodedAudioFrame) == 64036, "DecodedAudioFrame crosses the library boundary as 64,036 bytes");
static_assert(offsetof(DecodedAudioFrame, fourcc) == 4 && offsetof(DecodedAudioFrame, length) == 8 &&
                  offsetof(DecodedAudioFrame, samples) == 34,
              "DecodedAudioFrame layout");

}  // namespace sdk
