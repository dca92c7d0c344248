/*
 * Hands export frames and sound to the AVI writer with fixed settings and turns its result codes
 * into a bool and a text. Open is the exception: it returns the raw code, so its caller has to
 * compare with 0.
 */
#include "player/playback/avi_export_sink.h"

#include "player/playback/export_schedule.h"

namespace player {

namespace {
constexpr int kExportQuality = 6750;
constexpr int kAudioLength = 1000;

// `reason` may be null, and on success it keeps its old content, so only the returned bool tells
// whether the call worked.
bool Report(int code, std::string* reason) {
  if (code == kAviOk) return true;
  if (reason) *reason = AviResultText(code);
  return false;
}
}  // namespace

AviExportSink::AviExportSink(IAviFileApi& api, AviWriterOptions options) : writer_(api, std::move(options)) {}

int AviExportSink::Open(const std::string& path, int width, int height) {
  // The writer pads biSizeImage to whole DIB rows, as MakeDibInfoHeader has it.
  const DibInfoHeader format = MakeDibInfoHeader(width, height, 24);
  const AviAudioFormat pcm{1, 8000, 16};
  return writer_.Open(path, 3, kExportQuality, width, height, 300, &format, &pcm, kAudioLength);
}

bool AviExportSink::WriteFrame(const uint8_t* bits, std::string* reason) {
  return Report(writer_.WriteVideoFrame(bits, false), reason);
}

bool AviExportSink::WriteAudio(const uint8_t* pcm, size_t bytes, std::string* reason) {
  return Report(writer_.WriteAudio(pcm, bytes), reason);
}

bool AviExportSink::Close(std::string* reason) { return Report(writer_.Close(kExportFps), reason); }

}  // namespace player
