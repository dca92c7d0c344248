#include "player/app/mpeg1_export_sink.h"

#include <vector>

namespace player {

bool Mpeg1ExportSink::Open(const std::string& path, int width, int height) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  open_ = encoder_.Init(width, height, name.data(), 32, 300);
  return open_;
}

bool Mpeg1ExportSink::WriteFrame(const uint8_t* bits, std::string* reason) {
  // A frame the encoder could not append means the file lacks it: the export stops.
  if (encoder_.EncodeVideoFrame(reinterpret_cast<char*>(const_cast<uint8_t*>(bits)))) return true;
  if (reason) *reason = "the MPEG-1 encoder could not write a frame";
  return false;
}

bool Mpeg1ExportSink::Close(std::string*) {
  if (open_) encoder_.Close();
  open_ = false;
  return true;
}

}  // namespace player
