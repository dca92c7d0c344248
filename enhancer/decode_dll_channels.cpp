/*
 * Runs numbered decoder channels on top of three bound library functions. The constructor binds
 * them, Decode opens or reopens a channel as needed before passing the frame on, and the
 * destructor releases open channels before freeing the library whose code does the releasing.
 */
#include "enhancer/decode_dll_channels.h"

namespace enhancer {

CDecodeDllChannels::CDecodeDllChannels(std::unique_ptr<DecodeDllLoader> loader) : loader_(std::move(loader)) {
  if (loader_ == nullptr) {
    loadError_ = "decode.dll is not available";
    return;
  }
  held_ = loader_->Load(&functions_, &loadError_);
  loaded_ = held_;
  // Only loaded_ is dropped here; held_ stays true, so the destructor still frees a library that
  // lacks a function.
  if (loaded_ && (functions_.init == nullptr || functions_.decode == nullptr || functions_.release == nullptr)) {
    loaded_ = false;
    if (loadError_.empty()) loadError_ = "decode.dll lacks one of Init, Decode and Release";
  }
  if (!loaded_) functions_ = DecodeDllEntryPoints();
}

CDecodeDllChannels::~CDecodeDllChannels() {
  for (int channel = 0; channel < kChannels; ++channel) ReleaseChannel(channel);
  if (loader_ && held_) loader_->Free();
}

int CDecodeDllChannels::Decode(int channel, const void* data, void* out, int width, int height, int size) {
  if (!loaded_) return kDecodeUnavailable;
  if (channel < 0 || channel >= kChannels || data == nullptr || out == nullptr || size <= 0 || width <= 0 ||
      height <= 0)
    return kDecodeBadArguments;
  // A change from 352 x 288 to 704 x 576 releases and reopens the channel, losing its reference
  // pictures.
  if (!open_[channel]) {
    width_[channel] = width;
    height_[channel] = height;
    functions_.init(mode_, width, height, channel);
    open_[channel] = true;
  } else if (width != width_[channel] || height != height_[channel]) {
    width_[channel] = width;
    height_[channel] = height;
    functions_.release(channel);
    functions_.init(mode_, width, height, channel);
  }
  return functions_.decode(data, out, size, channel);
}

void CDecodeDllChannels::ReleaseChannel(int channel) {
  if (!loaded_ || channel < 0 || channel >= kChannels || !open_[channel]) return;
  functions_.release(channel);
  open_[channel] = false;
}

}  // namespace enhancer
