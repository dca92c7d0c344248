// The AVI writer's AVIFile calls over Video for Windows, and the XviD
// compressor's "display_status" value under HKCU "SOFTWARE\GNU\XviD".
#pragma once

#include "player/shared/avi_file_api.h"

namespace player {

class VfwAviFileApi : public IAviFileApi {
 public:
  void Init() override;
  void Exit() override;
  bool QueryCompressorState(uint32_t handler, std::vector<uint8_t>* state) override;
  bool ReadCodecDisplayStatus(uint32_t* value) override;
  bool WriteCodecDisplayStatus(uint32_t value) override;
  bool DeleteCodecDisplayStatus() override;
  long OpenFile(const std::string& path, AviHandle* file) override;
  long CreateStream(AviHandle file, const AviStreamInfo& info, AviHandle* stream) override;
  long MakeCompressedStream(AviHandle source, const AviCompressOptions& options, AviHandle* compressed) override;
  long SetFormat(AviHandle stream, long position, const uint8_t* format, size_t bytes) override;
  long Write(AviHandle stream, long start, long samples, const uint8_t* data, size_t bytes, uint32_t flags) override;
  long StreamLength(AviHandle stream) override;
  unsigned long ReleaseStream(AviHandle stream) override;
  unsigned long ReleaseFile(AviHandle file) override;
  long CloseFrameGetter(AviHandle getter) override;
};

// The registry key of the XviD compressor's settings.
constexpr const char* kXvidSettingsKey = "SOFTWARE\\GNU\\XviD";
constexpr const char* kXvidDisplayStatusValue = "display_status";

}  // namespace player
