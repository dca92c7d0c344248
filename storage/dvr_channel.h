// CDvrChannel: one channel of the player's record-folder source: a record
// file with the video decoder of its frames (Windows build only).
#pragma once
#include <memory>

#include "storage/dvr_record_file.h"
#include "storage/video_decoder.h"

namespace storage {

class CDvrChannel : public CDvrRecordFile {
 public:
  explicit CDvrChannel(const DvrFileLimits& limits = DvrFileLimits::Player());
  // Closes the files, then closes and destroys the decoder.
  ~CDvrChannel();

  CVideoDecoder& Decoder() { return *decoder_; }

 private:
  std::unique_ptr<CVideoDecoder> decoder_;
};

}  // namespace storage
