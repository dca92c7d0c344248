/*
 * Imitates two decoder libraries by filling the output picture with the payload's own bytes, so
 * the expected result can be computed with the same Paint routine. The dispatcher keeps its state
 * per handle and records each SetParam call, while the integer decoder keeps sizes and counts per
 * slot in globals. Either one needs its picture size set, by SetParam or by init, before it
 * decodes.
 */
#include "sdk/testing/fake_codecs.h"

#include <cstring>
#include <map>

namespace sdk::testing {

namespace {

bool StartsWith(const uint8_t* data, int size, const char* text) {
  const int n = int(std::strlen(text));
  return size >= n && std::memcmp(data, text, size_t(n)) == 0;
}

// The output must hold width x height x 2 bytes and size must not be zero, as it is the divisor.
// "ABC" painted at 2 x 1 gives "ABCA".
void Paint(const uint8_t* payload, int size, uint8_t* out, int width, int height) {
  const size_t bytes = size_t(width) * size_t(height) * 2;
  for (size_t i = 0; i < bytes; ++i) out[i] = payload[i % size_t(size)];
}

}  // namespace

std::vector<uint8_t> FakePicture(const std::vector<uint8_t>& payload, int width, int height) {
  std::vector<uint8_t> picture(size_t(width) * size_t(height) * 2);
  Paint(payload.data(), int(payload.size()), picture.data(), width, height);
  return picture;
}

// An unsupported mode or fourcc gives null and leaves live_ unchanged, so LiveHandles() counts
// only handles that still need ReleaseCodec.
CodecHandle* FakeDispatcher::AcquireCodec4CC(uint32_t fourcc, int mode) {
  if (mode != ORV_MODE_DECODE ||
      (fourcc != kFourccXvid && fourcc != kFourccH264 && fourcc != kFourccMjpg && fourcc != kFourccMp42))
    return nullptr;
  Handle* handle = new Handle;
  handle->fourcc = fourcc;
  ++live_;
  return reinterpret_cast<CodecHandle*>(handle);
}

int FakeDispatcher::ReleaseCodec(CodecHandle* handle) {
  delete reinterpret_cast<Handle*>(handle);
  --live_;
  return ORV_OK;
}

int FakeDispatcher::GetParam(CodecHandle* handle, CodecParams* params) {
  *params = reinterpret_cast<Handle*>(handle)->params;
  return ORV_OK;
}

// The call is recorded and the parameters stored even when the size is refused, so Openings() also
// shows failed attempts. The lock covers the list, not the handle.
int FakeDispatcher::SetParam(CodecHandle* handle, CodecParams* params) {
  Handle* h = reinterpret_cast<Handle*>(handle);
  h->params = *params;
  std::lock_guard<std::mutex> guard(lock_);
  openings_.push_back({h->fourcc, params->format, params->width, params->height, params->keyWord1, params->keyWord2});
  return params->width > 0 && params->height > 0 ? ORV_OK : ORV_ERR_PARAM;
}

int FakeDispatcher::DecodeStart(CodecHandle*) { return ORV_OK; }
int FakeDispatcher::DecodeEnd(CodecHandle*) { return ORV_OK; }

int FakeDispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int*) {
  const Handle* h = reinterpret_cast<Handle*>(handle);
  const uint8_t* payload = static_cast<const uint8_t*>(src);
  if (*len <= 0 || StartsWith(payload, *len, "FAIL")) return ORV_ERR_FAILED;
  int result = ORV_OK;
  if (StartsWith(payload, *len, "LOCK")) {
    // Wrong key words leave dst untouched. With the right ones the picture is painted from the
    // whole payload, "LOCK" included.
    if (h->params.keyWord1 != kKey1 || h->params.keyWord2 != kKey2) return ORV_STREAM_LOCKED;
    result = ORV_STREAM_UNLOCKED;
  }
  Paint(payload, *len, static_cast<uint8_t*>(dst), h->params.width, h->params.height);
  return result;
}

std::vector<FakeDispatcher::Opening> FakeDispatcher::Openings() const {
  std::lock_guard<std::mutex> guard(lock_);
  return openings_;
}

namespace {

// The entry points are plain functions without an object to carry state, so it lives here, keyed
// by slot and guarded by one lock.
std::mutex g_intLock;
std::map<int, std::pair<int, int>> g_intSizes;
std::map<int, int> g_intInits;

int FakeInit(int, int width, int height, int slot) {
  std::lock_guard<std::mutex> guard(g_intLock);
  g_intSizes[slot] = {width, height};
  ++g_intInits[slot];
  return 0;
}

int FakeDecode(const void* data, void* out, int size, int slot) {
  // The size is copied out under the lock so that painting, the long part, runs without it.
  std::pair<int, int> picture;
  {
    std::lock_guard<std::mutex> guard(g_intLock);
    auto it = g_intSizes.find(slot);
    if (it == g_intSizes.end()) return DECODE_DLL_ERR_CHANNEL;
    picture = it->second;
  }
  if (size <= 0 || StartsWith(static_cast<const uint8_t*>(data), size, "FAIL")) return DECODE_DLL_ERR_DECODE;
  Paint(static_cast<const uint8_t*>(data), size, static_cast<uint8_t*>(out), picture.first, picture.second);
  return 0;
}

int FakeRelease(int slot) {
  std::lock_guard<std::mutex> guard(g_intLock);
  // Only the size goes, so later decodes on the slot report a channel error. The init count stays,
  // which lets a test see a slot being opened again.
  g_intSizes.erase(slot);
  return 0;
}

}  // namespace

IntDecoderEntries FakeIntDecoder() { return {&FakeInit, &FakeDecode, &FakeRelease}; }

int FakeIntInits(int slot) {
  std::lock_guard<std::mutex> guard(g_intLock);
  auto it = g_intInits.find(slot);
  return it == g_intInits.end() ? 0 : it->second;
}

void ResetFakeIntDecoder() {
  std::lock_guard<std::mutex> guard(g_intLock);
  g_intSizes.clear();
  g_intInits.clear();
}

}  // namespace sdk::testing
