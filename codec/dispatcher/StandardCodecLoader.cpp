/*
 * Fills the registry in the order Xvid, H.264, JPEG, which codec lookups follow, and sums their
 * library counts.
 */
#include "StandardCodecLoader.h"

#include "H264Codec.h"
#include "JpegCodec.h"
#include "XvidCodec.h"

namespace orv {

int StandardCodecLoader::LoadCodecs(CodecRegistry& registry) {
  int usable = LoadXvidCodec(libraries_, registry);
  usable += LoadH264Codec(libraries_, registry);
  usable += LoadJpegCodec(libraries_, registry);
  return usable;
}

}  // namespace orv
