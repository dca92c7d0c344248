// Stand-in decoders for the session tests: a codec dispatcher and an 'INT$'
// library whose "pictures" are the payload's bytes repeated, so a test can
// tell exactly which frame a delivered picture came from. A payload that
// starts with "LOCK" is a frame of an encrypted stream: 23 with the key words
// FakeDispatcher::kKey1/kKey2, 24 with others; a payload that starts with
// "FAIL" does not decode (1).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/codec_libraries.h"

namespace sdk::testing {

// The picture the fake decoders make of a payload: width x height x 2 bytes.
std::vector<uint8_t> FakePicture(const std::vector<uint8_t>& payload, int width, int height);

class FakeDispatcher : public DispatcherApi {
 public:
  static constexpr int32_t kKey1 = 0x1234;
  static constexpr int32_t kKey2 = 0x5678;

  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override;
  int ReleaseCodec(CodecHandle* handle) override;
  int GetParam(CodecHandle* handle, CodecParams* params) override;
  int SetParam(CodecHandle* handle, CodecParams* params) override;
  int DecodeStart(CodecHandle* handle) override;
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) override;
  int DecodeEnd(CodecHandle* handle) override;

  struct Opening {
    uint32_t fourcc;
    uint32_t format;
    int width;
    int height;
    int32_t key1;
    int32_t key2;
  };
  std::vector<Opening> Openings() const;
  int LiveHandles() const { return live_; }

 private:
  struct Handle {
    uint32_t fourcc = 0;
    CodecParams params{};
  };
  mutable std::mutex lock_;
  std::vector<Opening> openings_;
  std::atomic<int> live_{0};
};

// The 'INT$' library's three entry points over a process-wide fake.
IntDecoderEntries FakeIntDecoder();
// Init calls the fake has seen, per slot.
int FakeIntInits(int slot);
void ResetFakeIntDecoder();

}  // namespace sdk::testing
