// Fakes of the enhancer's outside decoders for native tests. Each keeps a
// picture per stream that every frame changes, so a frame decoded without
// its group's earlier frames gives a different picture: a test that compares
// a seek with a sequential decode catches a missing re-sync.
//
// Fake frame payload: byte 0 'K' (key) or 'P' (delta) or 'X' (the decoder
// fails), bytes 1..8 the two key words the stream is encrypted with (0, 0:
// not encrypted), then content bytes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"

namespace enhancer::testing {

using Bytes = std::vector<uint8_t>;

Bytes MakeFakeFrame(char kind, uint32_t seed, int32_t key1 = 0, int32_t key2 = 0, size_t contentBytes = 64);

// The picture state of one fake stream.
class FakeStream {
 public:
  void Reset(int width, int height);
  // 0 decoded; 23 decoded with the right key words; 24 wrong key words
  // (a scrambled picture); 1 decoder failure (nothing written).
  int Decode(const uint8_t* data, int length, int32_t key1, int32_t key2, uint8_t* out);

 private:
  int width_ = 0, height_ = 0;
  Bytes picture_;
};

class FakeDispatcher : public DispatcherApi {
 public:
  int CodecInit() override;
  int CodecClose() override;
  CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) override;
  int ReleaseCodec(CodecHandle* handle) override;
  int GetParam(CodecHandle* handle, CodecParams* params) override;
  int SetParam(CodecHandle* handle, CodecParams* params) override;
  int DecodeStart(CodecHandle* handle) override;
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) override;
  int DecodeEnd(CodecHandle* handle) override;
  int EncodeStart(CodecHandle* handle) override;
  int EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) override;
  int EncodeEnd(CodecHandle* handle) override;

  // Counts and the last set-up, for the tests.
  int acquires = 0, releases = 0, decodes = 0, encodes = 0, inits = 0, closes = 0;
  int failSetParam = 0;    // non-zero: SetParam answers this
  int forcedResult = -1;   // >= 0: DecodeFrame answers this after decoding
  int encodeResult = 0;    // EncodeFrame's answer
  int encodeLength = 100;  // bytes EncodeFrame claims
  CodecParams lastParams{};
  uint32_t lastFourcc = 0;
  int live() const { return int(handles_.size()); }

 private:
  struct Handle {
    uint32_t fourcc = 0;
    int mode = 0;
    CodecParams params{};
    FakeStream stream;
  };
  Handle* Find(CodecHandle* handle);
  std::map<CodecHandle*, std::unique_ptr<Handle>> handles_;
};

// decode.dll's three functions over FakeStreams (one per channel); the
// bindings are process-wide, so one CDecodeDllChannels at a time.
std::unique_ptr<DecodeDllLoader> MakeFakeDecodeDllLoader();
int FakeDecodeDllInits();

}  // namespace enhancer::testing
