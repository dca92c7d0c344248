#include "StandardCodecLoader.h"

namespace orv {

int StandardCodecLoader::LoadCodecs(CodecRegistry& registry) {
  (void)registry;
  (void)libraries_;
  return 0;
}

}  // namespace orv
