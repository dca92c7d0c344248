#include "StandardCodecLoader.h"

#include "XvidCodec.h"

namespace orv {

int StandardCodecLoader::LoadCodecs(CodecRegistry& registry) {
  int usable = LoadXvidCodec(libraries_, registry);
  return usable;
}

}  // namespace orv
