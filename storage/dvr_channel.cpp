/*
 * Pairs a record file with a decoder that is created and destroyed with it.
 */
#include "storage/dvr_channel.h"

namespace storage {

CDvrChannel::CDvrChannel(const DvrFileLimits& limits) : CDvrRecordFile(limits), decoder_(new CVideoDecoder()) {}

CDvrChannel::~CDvrChannel() {
  Close();
  decoder_->Close();
  decoder_.reset();
}

}  // namespace storage
