// Fuzzes the camera client's reading of an HTTP answer: status line, header
// lines, body and JPEG search, over a connection that hands out the bytes in
// pieces. First byte: direct or through a proxy; second: the piece size. The
// JPEG decoder is a stand-in that takes the picture's size from the bytes
// after the first 0xFF, so the picture conversion runs on every size the
// limits let through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "sdk/ipcam_client.h"
#include "sdk/snapshot_picture.h"
#include "sdk/testing/memory_socket.h"

namespace {

class InputNetwork : public sdk::Network {
 public:
  std::unique_ptr<sdk::Socket> Connect(const std::string&, uint16_t, int, sdk::NetError&) override {
    return std::make_unique<sdk::testing::MemorySocket>(data, size, piece);
  }
  std::unique_ptr<sdk::Listener> Listen(uint16_t, sdk::NetError& error) override {
    error.text = "not here";
    return nullptr;
  }
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t piece = 1;
};

class SizeDecoder : public sdk::SnapshotDecoder {
 public:
  bool Decode(const uint8_t* jpeg, size_t size, sdk::BgrPicture& picture, std::string& why) override {
    if (size < 5) {
      why = "short";
      return false;
    }
    const int width = 1 + (jpeg[1] | (jpeg[2] << 8)) % 1500;
    const int height = 1 + (jpeg[3] | (jpeg[4] << 8)) % 1100;
    if (!sdk::SnapshotSizeFits(width, height)) {
      why = "too large";
      return false;
    }
    picture.width = width;
    picture.height = height;
    picture.bgr.assign(size_t(width) * height * 3, jpeg[0]);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static InputNetwork network;
  static SizeDecoder decoder;
  static bool viaProxy = false;
  static std::unique_ptr<sdk::CIPCamClient> camera = [] {
    sdk::CameraEnvironment env;
    env.network = &network;
    env.decoder = &decoder;
    env.proxySetting = [] { return viaProxy ? std::string("127.0.0.1:3128") : std::string(); };
    env.timeoutMs = 10;
    auto client = std::make_unique<sdk::CIPCamClient>(env);
    sdk::IPCamInfo info{};
    std::snprintf(info.url, sizeof info.url, "camera:8080/snap.jpg");
    info.frameRate = 30;
    info.pacing = 2;
    client->SetInfo(info);
    client->Continue();
    return client;
  }();
  viaProxy = (data[0] & 1) != 0;
  network.piece = size_t(data[1]) * 64 + 1;
  network.data = data + 2;
  network.size = size - 2;
  camera->Fetch();
  return 0;
}
