#include "storage/dvr_channel.h"

CDvrChannel::CDvrChannel(const DvrFileLimits& limits) : CDvrRecordFile(limits), decoder_(new CVideoDecoder()) {}

CDvrChannel::~CDvrChannel() {
  Close();
  decoder_->Close();
  decoder_.reset();
}
