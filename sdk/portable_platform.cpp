// The platform of the native build: no codec libraries and no system proxy
// (tests install their own with SetSdkPlatform).
#include "sdk/sdk_platform.h"

namespace sdk {
namespace {

class PortablePlatform : public SdkPlatform {
 public:
  bool Initialize(std::string&) override { return true; }
  void Cleanup() override {}
  const CodecLibraries* Codecs() override { return &codecs_; }
  CDecodeSlotTable* IntSlots() override { return &slots_; }
  SnapshotDecoder* JpegDecoder() override { return nullptr; }
  ProxySettingSource ProxySetting() override { return nullptr; }

 private:
  CodecLibraries codecs_;
  CDecodeSlotTable slots_;
};

}  // namespace

SdkPlatform& DefaultSdkPlatform() {
  static PortablePlatform platform;
  return platform;
}

}  // namespace sdk
