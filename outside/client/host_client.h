// The stand-ins' side of the codec host: one connection holds one coder.
//
// The host executable is named by the CODEC_HOST setting (environment
// variable, a full path), or else is the file "codec-host" beside the stand-in
// DLL; never a file of the current folder. The host writes its port into
// its port file (kHostPortFile) beside itself. When no host answers, the client starts it
// and waits up to 15 s for it to listen. Decoders share a buffer with the
// host: their frames and pictures then pass through it, with a short bounded
// spin on its sequence words before falling back to the socket
// (shared_channel.h), so that a frame costs no socket call while both sides
// are busy.
#ifndef OUTSIDE_CLIENT_HOST_CLIENT_H
#define OUTSIDE_CLIENT_HOST_CLIENT_H

#include <string>
#include <vector>

#include "outside/protocol/host_protocol.h"

namespace outside {

class HostClient {
 public:
  HostClient() = default;
  ~HostClient();
  HostClient(const HostClient&) = delete;
  HostClient& operator=(const HostClient&) = delete;

  // Connects (starting the host when needed) and opens a coder. False when
  // the host cannot be reached or refuses; OpenStatus() then tells why.
  bool Open(const OpenRequest& request);
  bool IsOpen() const { return socket_ != ~uintptr_t(0); }
  HostStatus OpenStatus() const { return open_status_; }

  // One frame or a flush; false when the connection failed (it is closed then).
  bool Code(const FrameRequest& request, Reply& reply);
  bool Flush(Reply& reply);
  void Close();

 private:
  bool Call(MessageType type, const std::vector<uint8_t>& payload, Reply& reply);
  bool CallSocket(MessageType type, const std::vector<uint8_t>& payload, Reply& reply);
  // Frame and Flush requests through the shared buffer (shared_channel.h).
  bool CallShared(MessageType type, const std::vector<uint8_t>& payload, Reply& reply);
  // Shares a buffer of `bytes` with the host for reply data (decoded
  // pictures then skip the socket). False leaves the socket path.
  bool AttachSharedBuffer(size_t bytes);
  void DetachSharedBuffer();

  uintptr_t socket_ = ~uintptr_t(0);
  HostStatus open_status_ = HostStatus::Failed;
  bool winsock_started_ = false;
  void* shared_mapping_ = nullptr;
  uint8_t* shared_view_ = nullptr;
  size_t shared_size_ = 0;
  uint32_t request_sequence_ = 0;
};

// The host executable's full path (Windows form), empty when unknown.
std::wstring CodecHostPath();

}  // namespace outside

#endif
