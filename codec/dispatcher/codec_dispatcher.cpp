/*
 * Owns the codec adapters and the handles given out on them, and forwards handle calls to the
 * adapter behind each. Init must run first: it fills the registry, from which an acquire call
 * picks an adapter by FourCC or name, has it create an instance and records the handle as live.
 * Codec calls then go through WithLiveHandle under the shared lock, while Acquire, Release and
 * Close change the live list under the exclusive one. After Close, Init may build the registry
 * again.
 */
#include "codec/dispatcher/codec_dispatcher.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace orv {

CodecDispatcher::~CodecDispatcher() { Close(); }

int CodecDispatcher::Init(CodecLoader& loader) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  // A repeated Init returns ORV_OK without calling the loader, even if the first one found no
  // library.
  if (initialised_) return ORV_OK;
  registry_.clear();
  handles_.clear();
  int librariesLoaded = loader.LoadCodecs(registry_);
  // Set even when no library counted, so another attempt at loading needs a Close first.
  initialised_ = true;
  return librariesLoaded < 1 ? ORV_ERR_NOCODEC : ORV_OK;
}

int CodecDispatcher::Close() {
  std::unique_lock<std::shared_mutex> guard(lock_);
  if (!initialised_) return ORV_OK;
  // Instances go before registry_ is cleared, because handles hold plain pointers to the adapters
  // it owns.
  for (CodecHandle* handle : handles_) {
    if (handle->codec != nullptr && handle->instance != nullptr) handle->codec->DestroyInstance(handle->instance);
    delete handle;
  }
  handles_.clear();
  registry_.clear();  // each codec unloads its libraries
  initialised_ = false;
  return ORV_OK;
}

int CodecDispatcher::EnumCodec(CodecEnumCallback callback, void* user) const {
  if (!initialised_) return 0;
  if (callback != nullptr) {
    for (const auto& codec : registry_)
      if (!callback(codec->GetName(), user)) break;
  }
  // The full registry size, even when the callback stopped the walk early or was null.
  return static_cast<int>(registry_.size());
}

CodecHandle* CodecDispatcher::AcquireByFourCC(uint32_t fourcc, int mode) {
  if (!initialised_ || (mode != ORV_MODE_ENCODE && mode != ORV_MODE_DECODE)) return nullptr;
  for (const auto& codec : registry_)
    if (codec->GetFourCC() == fourcc) return Acquire(codec.get(), mode);
  return nullptr;
}

CodecHandle* CodecDispatcher::AcquireByName(const char* name, int mode) {
  if (!initialised_ || name == nullptr || (mode != ORV_MODE_ENCODE && mode != ORV_MODE_DECODE)) return nullptr;
  for (const auto& codec : registry_)
    if (std::strcmp(codec->GetName(), name) == 0) return Acquire(codec.get(), mode);
  return nullptr;
}

// Takes the exclusive lock itself, so a caller must not already hold lock_. The handle is filled
// and listed only after the adapter has made an instance.
CodecHandle* CodecDispatcher::Acquire(CCodecBase* codec, int mode) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  auto* handle = new (std::nothrow) CodecHandle{nullptr, nullptr, 0};
  if (handle == nullptr) return nullptr;
  CodecInstance instance = nullptr;
  if (codec->CreateInstance(&instance, mode) != ORV_OK) {
    // An adapter may fail after setting the instance; no handle will own it, so it is destroyed
    // here.
    if (instance != nullptr) codec->DestroyInstance(instance);
    delete handle;
    return nullptr;
  }
  handle->codec = codec;
  handle->instance = instance;
  handle->mode = mode;
  handles_.push_back(handle);
  return handle;
}

int CodecDispatcher::Release(CodecHandle* handle) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  // Compares pointer values only, so a handle that was already released is refused without being
  // read.
  auto found = std::find(handles_.begin(), handles_.end(), handle);
  if (handle == nullptr || found == handles_.end()) return ORV_ERR_HANDLE;
  if (handle->codec != nullptr && handle->instance != nullptr) handle->codec->DestroyInstance(handle->instance);
  handles_.erase(found);
  delete handle;
  return ORV_OK;
}

bool CodecDispatcher::IsLive(const CodecHandle* handle) const {
  return handle != nullptr && std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

// R follows the type of refused, which is why callers cast it to the adapter call's return type.
// The shared lock lets calls overlap, so one handle should be used by one thread at a time. The
// call must not acquire or release handles, as that would wait for the exclusive lock while
// holding the shared one.
template <typename R, typename Call>
R CodecDispatcher::WithLiveHandle(CodecHandle* handle, R refused, Call call) {
  std::shared_lock<std::shared_mutex> guard(lock_);
  if (!IsLive(handle)) return refused;
  return call(handle);
}

int CodecDispatcher::GetParam(CodecHandle* handle, CodecParams* params) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE), [&](CodecHandle* h) {
    // The size is checked before the adapter touches the rest, so a struct of another layout is
    // refused.
    if (params == nullptr || params->size != ORV_CODEC_PARAMS_SIZE) return int(ORV_ERR_PARAM);
    return h->codec->GetParam(params, h->instance);
  });
}

int CodecDispatcher::SetParam(CodecHandle* handle, CodecParams* params) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE), [&](CodecHandle* h) {
    if (params == nullptr || params->size != ORV_CODEC_PARAMS_SIZE) return int(ORV_ERR_PARAM);
    return h->codec->SetParam(params, h->instance);
  });
}

int CodecDispatcher::EncodeStart(CodecHandle* handle) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE),
                        [&](CodecHandle* h) { return h->codec->EncodeStart(h->instance); });
}

int CodecDispatcher::EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE),
                        [&](CodecHandle* h) { return h->codec->EncodeFrame(h->instance, src, dst, len, keyFlag); });
}

int CodecDispatcher::EncodeFrameEx(CodecHandle* handle, const void* src, void* dst, int reserved, int* len,
                                   int* keyFlag) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE), [&](CodecHandle* h) {
    return h->codec->EncodeFrameEx(h->instance, src, dst, reserved, len, keyFlag);
  });
}

int CodecDispatcher::EncodeEnd(CodecHandle* handle) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE), [&](CodecHandle* h) { return h->codec->EncodeEnd(h->instance); });
}

int CodecDispatcher::DecodeStart(CodecHandle* handle) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE),
                        [&](CodecHandle* h) { return h->codec->DecodeStart(h->instance); });
}

int CodecDispatcher::DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE),
                        [&](CodecHandle* h) { return h->codec->DecodeFrame(h->instance, dst, src, len, flags); });
}

int CodecDispatcher::DecodeEnd(CodecHandle* handle) {
  return WithLiveHandle(handle, int(ORV_ERR_HANDLE), [&](CodecHandle* h) { return h->codec->DecodeEnd(h->instance); });
}

uint16_t CodecDispatcher::GetPixelFormats(CodecHandle* handle, uint32_t* list, uint16_t max) {
  // Both a dead handle and a null list give 0 formats.
  return WithLiveHandle(handle, uint16_t(0), [&](CodecHandle* h) { return h->codec->GetPixelFormats(list, max); });
}

uint32_t CodecDispatcher::GetFourCC(CodecHandle* handle) {
  return WithLiveHandle(handle, uint32_t(0), [&](CodecHandle* h) { return h->codec->GetFourCC(); });
}

}  // namespace orv
