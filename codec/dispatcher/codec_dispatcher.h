// The dispatcher behind the ORV_ exports: the registry of codec adapters,
// built once at Init, and the list of live handles. Every call that takes a
// handle checks it against the live list, so a released or closed handle is
// refused instead of being used after it was freed.
#pragma once

#include <memory>
#include <shared_mutex>
#include <vector>

#include "codec/dispatcher/codec_base.h"

struct CodecHandle {
  orv::CCodecBase* codec;
  orv::CodecInstance instance;
  int mode;
};

namespace orv {

using CodecRegistry = std::vector<std::unique_ptr<CCodecBase>>;

// Appends the codecs whose libraries count, in registry order, and returns
// how many libraries count.
class CodecLoader {
 public:
  virtual ~CodecLoader() = default;
  virtual int LoadCodecs(CodecRegistry& registry) = 0;
};

class CodecDispatcher {
 public:
  ~CodecDispatcher();

  int Init(CodecLoader& loader);
  int Close();
  int EnumCodec(CodecEnumCallback callback, void* user) const;
  CodecHandle* AcquireByFourCC(uint32_t fourcc, int mode);
  CodecHandle* AcquireByName(const char* name, int mode);
  int Release(CodecHandle* handle);

  int GetParam(CodecHandle* handle, CodecParams* params);
  int SetParam(CodecHandle* handle, CodecParams* params);
  int EncodeStart(CodecHandle* handle);
  int EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag);
  int EncodeFrameEx(CodecHandle* handle, const void* src, void* dst, int reserved, int* len, int* keyFlag);
  int EncodeEnd(CodecHandle* handle);
  int DecodeStart(CodecHandle* handle);
  int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags);
  int DecodeEnd(CodecHandle* handle);
  uint16_t GetPixelFormats(CodecHandle* handle, uint32_t* list, uint16_t max);
  uint32_t GetFourCC(CodecHandle* handle);

  bool Initialised() const { return initialised_; }

 private:
  CodecHandle* Acquire(CCodecBase* codec, int mode);
  bool IsLive(const CodecHandle* handle) const;  // caller holds the lock
  // Runs call(handle) under the shared lock when the handle is live, else
  // returns refused.
  template <typename R, typename Call>
  R WithLiveHandle(CodecHandle* handle, R refused, Call call);

  bool initialised_ = false;
  CodecRegistry registry_;
  std::vector<CodecHandle*> handles_;
  // Shared by the calls that use a handle (different handles may be used by
  // different threads at once); exclusive for acquire, release and close, so
  // a handle is never freed while a call on it is still running.
  mutable std::shared_mutex lock_;
};

}  // namespace orv
