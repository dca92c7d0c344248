// A codec adapter that records what the dispatcher asks of it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "codec/dispatcher/codec_dispatcher.h"

namespace orv::test {

// CreateInstance hands this out as an opaque CodecInstance and the other calls cast it back
// unchecked, so an instance of another codec must not reach them.
struct FakeInstance {
  int mode;
  std::atomic<int> frames{0};
  explicit FakeInstance(int m) : mode(m) {}
};

// Instances are raw heap objects that CreateInstance makes and DestroyInstance deletes. The log is
// borrowed, may be null, and must outlive the codec, because the destructor still writes "unload"
// to it.
class FakeCodec : public CCodecBase {
 public:
  FakeCodec(std::string name, uint32_t fourcc, std::vector<std::string>* log)
      : name_(std::move(name)), fourcc_(fourcc), log_(log) {}
  ~FakeCodec() override { Log("unload"); }

  const char* GetName() const override { return name_.c_str(); }
  uint32_t GetFourCC() const override { return fourcc_; }
  int CreateInstance(CodecInstance* instance, int mode) override {
    Log("create " + std::to_string(mode));
    if (failCreate) {
      *instance = new FakeInstance(mode);  // half-made: the dispatcher must destroy it
      return ORV_ERR_NOCODEC;
    }
    *instance = new FakeInstance(mode);
    // The half-made instance above is left out of this count, which is why DestroyInstance looks
    // at failCreate.
    ++live;
    return ORV_OK;
  }
  int DestroyInstance(CodecInstance instance) override {
    Log("destroy");
    auto* fake = static_cast<FakeInstance*>(instance);
    // failCreate must still be what it was when the instance was made, or live no longer balances.
    if (!failCreate) --live;
    delete fake;
    return ORV_OK;
  }
  int GetParam(CodecParams* params, CodecInstance) override {
    params->name = GetName();
    return ORV_OK;
  }
  int SetParam(CodecParams*, CodecInstance) override { return 42; }
  int EncodeFrame(CodecInstance instance, const void*, void*, int* len, int*) override {
    static_cast<FakeInstance*>(instance)->frames++;
    if (len) *len = 11;
    return ORV_OK;
  }
  int EncodeFrameEx(CodecInstance instance, const void* s, void* d, int, int* len, int* k) override {
    // Goes through EncodeFrame, so it too counts one frame and reports 11 bytes; the extra int is
    // dropped.
    return EncodeFrame(instance, s, d, len, k);
  }
  int DecodeFrame(CodecInstance instance, void*, const void*, int*, int*) override {
    static_cast<FakeInstance*>(instance)->frames++;
    return ORV_STREAM_UNLOCKED;
  }
  uint16_t GetPixelFormats(uint32_t* list, uint16_t max) const override {
    static const uint32_t kFormats[] = {1, 2, 3};
    return CopyPixelFormats(kFormats, list, max);
  }

  bool failCreate = false;
  std::atomic<int> live{0};

 private:
  void Log(const std::string& what) {
    if (log_) log_->push_back(name_ + ": " + what);
  }
  std::string name_;
  uint32_t fourcc_;
  std::vector<std::string>* log_;
};

// Registers the given codecs (ownership passes to the registry) and reports
// a number of loaded libraries.
class FakeCodecLoader : public CodecLoader {
 public:
  // The result is independent of what make returns, so a test can pair loaded libraries with an
  // empty registry.
  int LoadCodecs(CodecRegistry& registry) override {
    ++loads;
    for (auto* codec : make()) registry.emplace_back(codec);
    return libraries;
  }
  // Runs anew on each load and must return fresh pointers, since the registry of an earlier load
  // owns those it was given.
  std::function<std::vector<CCodecBase*>()> make = [] { return std::vector<CCodecBase*>{}; };
  int libraries = 0;
  int loads = 0;
};

}  // namespace orv::test
