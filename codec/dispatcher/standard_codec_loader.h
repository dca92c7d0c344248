// The codecs of the registry in their fixed order: XviD, H.264, JPEG. A
// codec is registered only when at least one of its libraries is usable.
#pragma once

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/outside_library.h"

namespace orv {

class StandardCodecLoader : public CodecLoader {
 public:
  explicit StandardCodecLoader(LibraryLoader& libraries) : libraries_(libraries) {}
  int LoadCodecs(CodecRegistry& registry) override;

 private:
  LibraryLoader& libraries_;
};

}  // namespace orv
