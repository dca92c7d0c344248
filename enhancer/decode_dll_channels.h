// CDecodeDllChannels: 'INT$' frames (MPEG-4 with their VOL header) decoded by
// the outside library "decode.dll", which keeps one decoder per numbered
// channel. A channel is opened on its first frame and reopened when the
// picture size changes; every opened channel is released at the end.
//
// The library and its three functions are bound once; when one of them is
// missing every decode fails with kDecodeUnavailable and LoadError() says
// what is missing, so a caller shows that instead of an empty picture.
#pragma once
#include <memory>
#include <string>

#include "outside/include/decode_dll.h"

namespace enhancer {

// Results of Decode besides the library's own (0 = decoded).
constexpr int kDecodeUnavailable = -100;   // library or function missing
constexpr int kDecodeBadArguments = -101;  // channel out of range, no data or no picture size

struct DecodeDllEntryPoints {
  DecodeDll_Init_fn init = nullptr;
  DecodeDll_Decode_fn decode = nullptr;
  DecodeDll_Release_fn release = nullptr;
};

// Binds and frees the library: LoadLibrary in the programs, fakes in tests.
class DecodeDllLoader {
 public:
  virtual ~DecodeDllLoader() = default;
  // Fills all three functions, or returns false with a reason that names
  // the library or the missing function.
  virtual bool Load(DecodeDllEntryPoints* out, std::string* reason) = 0;
  virtual void Free() = 0;
};

class CDecodeDllChannels {
 public:
  static constexpr int kChannels = 17;  // 0 to 16

  // Binds the library at once (the programs construct theirs at start-up).
  explicit CDecodeDllChannels(std::unique_ptr<DecodeDllLoader> loader);
  // Releases every opened channel, then frees the library.
  ~CDecodeDllChannels();
  CDecodeDllChannels(const CDecodeDllChannels&) = delete;
  CDecodeDllChannels& operator=(const CDecodeDllChannels&) = delete;

  bool IsLoaded() const { return loaded_; }
  const std::string& LoadError() const { return loadError_; }

  // The first argument of Init; the callers set 1.
  void SetMode(int mode) { mode_ = mode; }
  // Decodes one frame of width x height into out (width x height x 2 bytes
  // of YUY2). 0 when the library decoded it; its own code, or one of the
  // codes above, when not, and out then holds no picture of this frame.
  int Decode(int channel, const void* data, void* out, int width, int height, int size);
  void ReleaseChannel(int channel);
  bool IsChannelOpen(int channel) const { return channel >= 0 && channel < kChannels && open_[channel]; }

 private:
  std::unique_ptr<DecodeDllLoader> loader_;
  DecodeDllEntryPoints functions_;
  bool held_ = false;    // the loader holds the library
  bool loaded_ = false;  // and all three functions are bound
  std::string loadError_;
  int mode_ = 1;
  int width_[kChannels] = {};
  int height_[kChannels] = {};
  bool open_[kChannels] = {};
};

}  // namespace enhancer
