// What the library's exports need from the system: the codec libraries that
// OrvInitialize loads and OrvCleanup releases, the JPEG decoder of the camera
// pictures, the system's HTTP proxy setting and the time limits. The Windows
// build's platform binds the real libraries (sdk/win32/); tests install
// their own before OrvInitialize.
#pragma once

#include <string>

#include "sdk/codec_libraries.h"
#include "sdk/decode_slot_table.h"
#include "sdk/ipcam_client.h"
#include "sdk/proxy_tunnel.h"
#include "sdk/recorder_session.h"

namespace sdk {

class SdkPlatform {
 public:
  virtual ~SdkPlatform() = default;
  // Loads the libraries (OrvInitialize); false with the reason when one is
  // missing (its frames are then not decoded).
  virtual bool Initialize(std::string& why) = 0;
  // Releases them (OrvCleanup), after every session and camera has closed.
  virtual void Cleanup() = 0;
  virtual const CodecLibraries* Codecs() = 0;
  virtual CDecodeSlotTable* IntSlots() = 0;
  virtual SnapshotDecoder* JpegDecoder() = 0;
  virtual ProxySettingSource ProxySetting() = 0;
  virtual SessionTimeouts Timeouts() { return SessionTimeouts(); }
  virtual int CameraTimeoutMs() { return 10000; }
};

// The platform of this build (the system's libraries on Windows; natively
// one without codecs).
SdkPlatform& DefaultSdkPlatform();

// Replaces the platform (tests); null goes back to the default. Only while
// no handle is open and the library is not initialised.
void SetSdkPlatform(SdkPlatform* platform);

}  // namespace sdk
