/*
 * Runs the three codec loaders in turn on one registry and adds up their results, so a codec that
 * yields 0 does not stop the next.
 */
#include "codec/dispatcher/standard_codec_loader.h"

#include "codec/dispatcher/h264_codec.h"
#include "codec/dispatcher/jpeg_codec.h"
#include "codec/dispatcher/xvid_codec.h"

namespace orv {

int StandardCodecLoader::LoadCodecs(CodecRegistry& registry) {
  int usable = LoadXvidCodec(libraries_, registry);
  usable += LoadH264Codec(libraries_, registry);
  usable += LoadJpegCodec(libraries_, registry);
  return usable;
}

}  // namespace orv
