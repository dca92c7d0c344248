// A connection over bytes in memory, for parser tests and fuzzing: Receive
// hands out the input in pieces of at most `piece` bytes, then reports the
// peer closed; Send collects what was sent.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "sdk/network.h"

namespace sdk::testing {

class MemorySocket : public Socket {
 public:
  MemorySocket(const uint8_t* data, size_t size, size_t piece) : input_(data, data + size), piece_(piece) {}

  NetStatus Send(const void* data, size_t size, int) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    sent_.insert(sent_.end(), p, p + size);
    return NetStatus::kOk;
  }
  NetStatus Receive(void* data, size_t capacity, size_t& received, int) override {
    received = 0;
    if (position_ >= input_.size()) return NetStatus::kClosed;
    received = std::min({capacity, piece_, input_.size() - position_});
    std::memcpy(data, input_.data() + position_, received);
    position_ += received;
    return NetStatus::kOk;
  }
  void Abort() override {}
  int LastError() const override { return 0; }

  const std::vector<uint8_t>& Sent() const { return sent_; }
  size_t Remaining() const { return input_.size() - position_; }

 private:
  std::vector<uint8_t> input_;
  size_t piece_;
  size_t position_ = 0;
  std::vector<uint8_t> sent_;
};

}  // namespace sdk::testing
