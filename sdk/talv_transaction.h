// One-shot transaction: a new connection, "TALV <n> " (16 bytes) and the n-byte
// command, then a 16-byte reply header "<word> <m>" and the m-byte answer;
// the connection is closed after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/connector.h"
#include "sdk/wire_io.h"

namespace sdk {

struct TransactionResult {
  bool ok = false;
  std::vector<uint8_t> reply;  // the answer followed by a zero, when ok
  std::string failure;         // why it failed: "CONNECTION FAIL", "SOCKET ERROR = n", ...
};

// payload of payloadLength bytes (0: the text up to and with its zero).
// The answer must fit replyCapacity bytes with its terminating zero.
TransactionResult TalvTransaction(Connector& connector, const std::string& host, uint16_t port, const void* payload,
                                  size_t payloadLength, size_t replyCapacity, const WaitBounds& bounds);

}  // namespace sdk
