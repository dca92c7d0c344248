// One coder of the codec host: an encoder or decoder opened by a client.
#ifndef OUTSIDE_CODEC_HOST_CODER_H
#define OUTSIDE_CODEC_HOST_CODER_H

#include <memory>

#include "outside/protocol/host_protocol.h"

namespace outside {

class Coder {
 public:
  virtual ~Coder() = default;
  // Codes one frame. Never throws; bad data gives an error status.
  virtual Reply Code(const FrameRequest& request) = 0;
  // Returns what the coder still holds (encoders with delay, stream ends).
  virtual Reply Flush() {
    Reply r;
    r.status = HostStatus::NoOutput;
    return r;
  }
  // Where the client reads pictures (the shared buffer's reply area). A
  // decoder may convert its pictures straight into it; such a reply carries
  // shared_bytes and no data. The area stays valid for the coder's life.
  virtual void SetPictureTarget(uint8_t* area, size_t size) {
    (void)area;
    (void)size;
  }
};

// Makes the coder a client asks for; null with `status` set when the request
// cannot be served.
std::unique_ptr<Coder> MakeCoder(const OpenRequest& request, HostStatus& status);

std::unique_ptr<Coder> MakeVideoDecoder(const OpenRequest& request, HostStatus& status);
std::unique_ptr<Coder> MakeXvidEncoder(const OpenRequest& request, HostStatus& status);
std::unique_ptr<Coder> MakeH264Encoder(const OpenRequest& request, HostStatus& status);
std::unique_ptr<Coder> MakeJpegDecoder(const OpenRequest& request, HostStatus& status);
std::unique_ptr<Coder> MakeJpegEncoder(const OpenRequest& request, HostStatus& status);
std::unique_ptr<Coder> MakeMpeg1Encoder(const OpenRequest& request, HostStatus& status);

inline Reply StatusReply(HostStatus status) {
  Reply r;
  r.status = status;
  return r;
}

}  // namespace outside

#endif
