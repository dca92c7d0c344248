/*
 * Picks the maker function that fits the kind in an open request and returns whatever coder it
 * gives. Status starts as Ok, so a maker need only write it on failure; a kind without a case ends
 * as Unsupported with null.
 */
#include "outside/codec-host/coder.h"

namespace outside {

std::unique_ptr<Coder> MakeCoder(const OpenRequest& request, HostStatus& status) {
  status = HostStatus::Ok;
  switch (request.kind) {
    case CoderKind::Mpeg4Decoder:
    case CoderKind::H264Decoder:
      return MakeVideoDecoder(request, status);
    case CoderKind::Mpeg4Encoder:
      return MakeXvidEncoder(request, status);
    case CoderKind::H264Encoder:
      return MakeH264Encoder(request, status);
    case CoderKind::JpegDecoder:
      return MakeJpegDecoder(request, status);
    case CoderKind::JpegEncoder:
      return MakeJpegEncoder(request, status);
    case CoderKind::Mpeg1Encoder:
      return MakeMpeg1Encoder(request, status);
  }
  status = HostStatus::Unsupported;
  return nullptr;
}

}  // namespace outside
