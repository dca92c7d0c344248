// The AVI output of the exporters: CAviWriter opened with the exporters'
// settings (24-bit frames, quality 6750, PCM mono 8 kHz 16-bit).
#pragma once

#include <memory>
#include <string>

#include "player/playback/export_output.h"
#include "player/shared/avi_writer.h"

namespace player {

class AviExportSink : public IExportSink {
 public:
  AviExportSink(IAviFileApi& api, AviWriterOptions options);
  // The writer's result code (0 when the file is open).
  int Open(const std::string& path, int width, int height);

  bool WriteFrame(const uint8_t* bits, std::string* reason) override;
  bool TakesAudio() const override { return true; }
  bool WriteAudio(const uint8_t* pcm, size_t bytes, std::string* reason) override;
  // Closes at 30 frames per second.
  bool Close(std::string* reason) override;

  CAviWriter& Writer() { return writer_; }

 private:
  CAviWriter writer_;
};

}  // namespace player
