// The MPEG-1 output of the exporters: the outside CMPEG1Encoder of
// "MPEG1Encoder.dll", 30 frames per second, no audio.
#pragma once

#include <string>

#include "outside/include/mpeg1_encoder.h"
#include "player/playback/export_output.h"

namespace player {

class Mpeg1ExportSink : public IExportSink {
 public:
  // Init(width, height, path, 32, 300); false when the encoder refuses.
  bool Open(const std::string& path, int width, int height);

  bool WriteFrame(const uint8_t* bits, std::string* reason) override;
  bool TakesAudio() const override { return false; }
  bool WriteAudio(const uint8_t*, size_t, std::string*) override { return true; }
  bool Close(std::string* reason) override;

 private:
  CMPEG1Encoder encoder_;
  bool open_ = false;
};

}  // namespace player
