/*
 * Stands in for the outside decoders with arithmetic on bytes. MakeFakeFrame builds payloads, and
 * FakeStream::Decode folds each into a kept picture, so the output depends on the frames since the
 * last key frame. FakeDispatcher keeps one FakeStream per acquired handle, counts calls and can be
 * told to fail; SetParam must come before decoding, since it sizes the picture. The decode DLL
 * functions use process-wide streams instead, one per channel, and FakeInit plays the same part
 * there.
 */
#include "enhancer/testing/fake_codecs.h"

#include <cstring>

namespace enhancer::testing {

Bytes MakeFakeFrame(char kind, uint32_t seed, int32_t key1, int32_t key2, size_t contentBytes) {
  Bytes b(9 + contentBytes);
  b[0] = uint8_t(kind);
  base::StoreLe32(b.data() + 1, uint32_t(key1));
  base::StoreLe32(b.data() + 5, uint32_t(key2));
  // The arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. Bits 16 to 23 are
  // taken because the low bits of such a generator repeat quickly.
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 9; i < b.size(); ++i) {
    x = x * 1103515245u + 12345u;
    b[i] = uint8_t(x >> 16);
  }
  return b;
}

void FakeStream::Reset(int width, int height) {
  width_ = width;
  height_ = height;
  picture_.assign(size_t(width) * size_t(height) * 2, 0);
}

int FakeStream::Decode(const uint8_t* data, int length, int32_t key1, int32_t key2, uint8_t* out) {
  if (length < 10 || picture_.empty()) return 1;
  if (data[0] == 'X') return 1;
  const int32_t need1 = int32_t(base::LoadLe32(data + 1)), need2 = int32_t(base::LoadLe32(data + 5));
  const uint8_t* content = data + 9;
  const size_t n = size_t(length) - 9;
  if (data[0] == 'K') {
    for (size_t i = 0; i < picture_.size(); ++i) picture_[i] = uint8_t(content[i % n] ^ (i * 7));
  } else {
    // 3 is odd, so two pictures that differ before a delta frame still differ after it: with
    // content byte 7, earlier values 10 and 11 give 37 and 40.
    for (size_t i = 0; i < picture_.size(); ++i) picture_[i] = uint8_t(picture_[i] * 3 + content[(i + 5) % n]);
  }
  const bool encrypted = need1 != 0 || need2 != 0;
  // Checked after picture_ has moved on, so frames decoded with wrong key words still count for
  // the later ones; just the output is scrambled.
  if (encrypted && (need1 != key1 || need2 != key2)) {
    for (size_t i = 0; i < picture_.size(); ++i) out[i] = uint8_t(picture_[i] ^ 0x5A);
    return ORV_STREAM_LOCKED;
  }
  std::memcpy(out, picture_.data(), picture_.size());
  return encrypted ? ORV_STREAM_UNLOCKED : ORV_OK;
}

FakeDispatcher::Handle* FakeDispatcher::Find(CodecHandle* handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : it->second.get();
}

int FakeDispatcher::CodecInit() {
  ++inits;
  return 0;
}

int FakeDispatcher::CodecClose() {
  ++closes;
  handles_.clear();
  return 0;
}

CodecHandle* FakeDispatcher::AcquireCodec4CC(uint32_t fourcc, int mode) {
  lastFourcc = fourcc;
  // The fake knows every FourCC but audio (tag 9) and 'NONE'.
  if (fourcc == 9 || fourcc == base::MakeFourCc('N', 'O', 'N', 'E')) return nullptr;
  ++acquires;
  auto h = std::make_unique<Handle>();
  h->fourcc = fourcc;
  h->mode = mode;
  // The handle is the entry's own address, taken before the move empties h. It serves as a map key
  // and is not dereferenced as a CodecHandle.
  CodecHandle* key = reinterpret_cast<CodecHandle*>(h.get());
  handles_[key] = std::move(h);
  return key;
}

int FakeDispatcher::ReleaseCodec(CodecHandle* handle) {
  if (!Find(handle)) return ORV_ERR_HANDLE;
  ++releases;
  handles_.erase(handle);
  return 0;
}

int FakeDispatcher::GetParam(CodecHandle* handle, CodecParams* params) {
  Handle* h = Find(handle);
  if (!h || !params || params->size != ORV_CODEC_PARAMS_SIZE) return ORV_ERR_PARAM;
  *params = h->params;
  // The copy has overwritten the caller's size, so it is set again; quality and keyInterval read
  // 70 and 10 whatever SetParam stored.
  params->size = ORV_CODEC_PARAMS_SIZE;
  params->quality = 70;
  params->keyInterval = 10;
  return 0;
}

int FakeDispatcher::SetParam(CodecHandle* handle, CodecParams* params) {
  Handle* h = Find(handle);
  if (!h || !params || params->size != ORV_CODEC_PARAMS_SIZE) return ORV_ERR_PARAM;
  if (failSetParam) return failSetParam;
  h->params = *params;
  lastParams = *params;
  h->stream.Reset(params->width, params->height);
  return 0;
}

int FakeDispatcher::DecodeStart(CodecHandle* handle) { return Find(handle) ? 0 : ORV_ERR_HANDLE; }

int FakeDispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int*) {
  Handle* h = Find(handle);
  if (!h || h->mode != ORV_MODE_DECODE) return ORV_ERR_HANDLE;
  ++decodes;
  const int r = h->stream.Decode(static_cast<const uint8_t*>(src), *len, h->params.keyWord1, h->params.keyWord2,
                                 static_cast<uint8_t*>(dst));
  // The forced answer replaces the result after the fake decode has run, so dst and the picture
  // may already have changed.
  return forcedResult >= 0 ? forcedResult : r;
}

int FakeDispatcher::DecodeEnd(CodecHandle* handle) { return Find(handle) ? 0 : ORV_ERR_HANDLE; }
int FakeDispatcher::EncodeStart(CodecHandle* handle) { return Find(handle) ? 0 : ORV_ERR_HANDLE; }

int FakeDispatcher::EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) {
  Handle* h = Find(handle);
  if (!h || h->mode != ORV_MODE_ENCODE) return ORV_ERR_HANDLE;
  ++encodes;
  // Copies no more than the caller's *len but then claims encodeLength: with *len 1000 and
  // encodeLength 5000, 1000 bytes are written and 5000 reported, which lets a test offer an
  // oversized answer.
  const int n = *len < encodeLength ? *len : encodeLength;
  std::memcpy(dst, src, size_t(n > 0 ? n : 0));
  *len = encodeLength;
  *keyFlag = 1;
  return encodeResult;
}

int FakeDispatcher::EncodeEnd(CodecHandle* handle) { return Find(handle) ? 0 : ORV_ERR_HANDLE; }

namespace {

FakeStream g_channels[CDecodeDllChannels::kChannels];
int g_inits = 0;

int OUTSIDE_CALL FakeInit(int, int width, int height, int channel) {
  if (channel < 0 || channel >= CDecodeDllChannels::kChannels) return DECODE_DLL_ERR_CHANNEL;
  ++g_inits;
  g_channels[channel].Reset(width, height);
  return DECODE_DLL_OK;
}

int OUTSIDE_CALL FakeDecode(const void* data, void* out, int size, int channel) {
  if (channel < 0 || channel >= CDecodeDllChannels::kChannels) return DECODE_DLL_ERR_CHANNEL;
  // The key words are fixed at 0, so an encrypted frame yields ORV_STREAM_LOCKED and becomes a
  // decode error here.
  return g_channels[channel].Decode(static_cast<const uint8_t*>(data), size, 0, 0, static_cast<uint8_t*>(out)) == 0
             ? DECODE_DLL_OK
             : DECODE_DLL_ERR_DECODE;
}

int OUTSIDE_CALL FakeRelease(int) { return DECODE_DLL_OK; }

class FakeLoader : public DecodeDllLoader {
 public:
  bool Load(DecodeDllEntryPoints* out, std::string*) override {
    *out = {FakeInit, FakeDecode, FakeRelease};
    return true;
  }
  void Free() override {}
};

}  // namespace

std::unique_ptr<DecodeDllLoader> MakeFakeDecodeDllLoader() {
  g_inits = 0;
  return std::make_unique<FakeLoader>();
}

int FakeDecodeDllInits() { return g_inits; }

}  // namespace enhancer::testing
