// The platform of Sedrin.dll: the codec dispatcher (OrvCodec51, imported),
// "Tesvik.dll" and "decode.dll" bound by name, the audio library (Harvon,
// imported), the JPEG library of the camera pictures ("ijl15.dll"), and the
// system proxy from the Internet settings. All of it is loaded by
// OrvInitialize on the client's thread, never while the loader lock is held.
#include <windows.h>
#include <wininet.h>

#include <memory>
#include <vector>

#include "codec/dispatcher/orv_codec51.h"
#include "outside/include/harvon.h"
#include "sdk/sdk_platform.h"
#include "sdk/win32/ijl_snapshot_decoder.h"
#include "sdk/win32/system_codecs.h"

namespace sdk {
namespace {

// The proxy of the system's Internet settings ("" when connections go direct).
std::string SystemProxySetting() {
  DWORD size = 0;
  InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, nullptr, &size);
  if (size < sizeof(INTERNET_PROXY_INFO) || size > 65536) return std::string();
  std::vector<uint8_t> buffer(size);
  if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &size)) return std::string();
  const auto* info = reinterpret_cast<const INTERNET_PROXY_INFO*>(buffer.data());
  if (info->dwAccessType != INTERNET_OPEN_TYPE_PROXY || info->lpszProxy == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(info->lpszProxy);
  return std::string(text, strnlen(text, 255));
}

class SystemPlatform : public SdkPlatform {
 public:
  bool Initialize(std::string& why) override {
    why.clear();
    codecInit_ = ORV_CodecInit(0, 0) == ORV_OK;
    if (!codecInit_) why = "the codec dispatcher did not start";
    codecs_ = std::make_unique<SystemCodecs>();
    std::string missing;
    if (!codecs_->Load(missing)) why += (why.empty() ? "missing: " : "; missing: ") + missing;
    slots_ = std::make_unique<CDecodeSlotTable>(codecs_->IntEntries());
    slots_->SetAllModes(1);
    audio_ = Init_audio() == HARVON_OK;
    std::string jpegWhy;
    if (!jpeg_.Load(jpegWhy)) why += (why.empty() ? "" : "; ") + jpegWhy;
    return why.empty();
  }
  void Cleanup() override {
    if (slots_) slots_->ReleaseAll();
    slots_.reset();
    if (codecInit_) ORV_CodecClose();
    codecInit_ = false;
    if (audio_) Release_audio();
    audio_ = false;
    codecs_.reset();
    jpeg_.Unload();
  }
  const CodecLibraries* Codecs() override { return codecs_ ? &codecs_->Libraries() : &none_; }
  CDecodeSlotTable* IntSlots() override { return slots_.get(); }
  SnapshotDecoder* JpegDecoder() override { return &jpeg_; }
  ProxySettingSource ProxySetting() override { return &SystemProxySetting; }

 private:
  bool codecInit_ = false;
  bool audio_ = false;
  std::unique_ptr<SystemCodecs> codecs_;
  std::unique_ptr<CDecodeSlotTable> slots_;
  IjlSnapshotDecoder jpeg_;
  CodecLibraries none_;
};

}  // namespace

SdkPlatform& DefaultSdkPlatform() {
  static SystemPlatform* platform = new SystemPlatform();  // lives as long as the process
  return *platform;
}

}  // namespace sdk
