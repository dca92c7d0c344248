// The messages the codec host parses from its clients, and keyed frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/keying/codec_keying.h"
#include "outside/protocol/host_protocol.h"

// Feeds one arbitrary input to the heading, open, frame and reply parsers in turn, then tries it
// as a keyed frame. The parsers' results are dropped, so there only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace outside;
  if (size >= kHeadingSize) {
    Heading heading{};
    ParseHeading(data, heading);
  }
  OpenRequest open;
  if (DecodeOpen(data, size, open)) {
    PictureBytes(open.format, open.width, open.height);
  }
  FrameRequest frame;
  DecodeFrame(data, size, frame);
  Reply reply;
  DecodeReply(data, size, reply);
  std::vector<uint8_t> payload;
  // The first word is 1 to 256, and 1 for empty input.
  const StreamKey key{size > 0 ? int32_t(data[0]) + 1 : 1, 7};
  if (OpenFrame(key, data, size, payload) == KeyedOpen::Unlocked) {
    const std::vector<uint8_t> sealed = SealFrame(key, payload.data(), payload.size());
    std::vector<uint8_t> again;
    // A payload that opened must survive sealing and reopening under the same key.
    if (OpenFrame(key, sealed.data(), sealed.size(), again) != KeyedOpen::Unlocked || again != payload) {
      __builtin_trap();
    }
  }
  return 0;
}
