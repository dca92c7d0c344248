/*
 * Runs a request and its answer as one straight sequence in which each failing step returns at
 * once with its own text, and ok is set only after the last byte is in. The socket belongs to this
 * call, so each return path gives it up. The announced reply length is checked against the
 * caller's capacity before memory is taken for it.
 */
#include "sdk/talv_transaction.h"

#include <cstring>

#include "sdk/recorder_protocol.h"

namespace sdk {

TransactionResult TalvTransaction(Connector& connector, const std::string& host, uint16_t port, const void* payload,
                                  size_t payloadLength, size_t replyCapacity, const WaitBounds& bounds) {
  TransactionResult result;
  // The payload must be zero-terminated text in this case: "GET_CONFIG" is sent as 11 bytes.
  if (payloadLength == 0) payloadLength = std::strlen(static_cast<const char*>(payload)) + 1;
  NetError error;
  std::unique_ptr<Socket> socket = connector.Open(host, port, error);
  if (socket == nullptr) {
    // Searching from position 0 tests for a prefix.
    result.failure = error.text.rfind("SOCKET ERROR", 0) == 0 ? error.text : "CONNECTION FAIL";
    return result;
  }
  std::vector<uint8_t> request(kTalvHeaderSize + payloadLength);
  BuildTalvHeader(uint32_t(payloadLength), request.data());
  std::memcpy(request.data() + kTalvHeaderSize, payload, payloadLength);
  NetStatus status = WriteAll(*socket, request.data(), request.size(), bounds);
  if (status != NetStatus::kOk) {
    result.failure = std::string("sending the request failed: ") + NetStatusText(status);
    return result;
  }
  uint8_t header[kTalvHeaderSize];
  status = ReadExact(*socket, header, sizeof header, bounds);
  if (status != NetStatus::kOk) {
    result.failure = std::string("no reply header: ") + NetStatusText(status);
    return result;
  }
  std::string word;
  int64_t length = 0;
  if (!ParseTalvReplyHeader(header, word, length) || length < 0) {
    result.failure = "reply header without a valid length";
    return result;
  }
  // Zero is tested first because 0 - 1 would wrap to the largest size. With a capacity of 100, 99
  // bytes fit and 100 do not.
  if (replyCapacity == 0 || uint64_t(length) > replyCapacity - 1) {
    result.failure = "reply of " + std::to_string(length) + " bytes does not fit " + std::to_string(replyCapacity);
    return result;
  }
  // The read below leaves the extra byte untouched, so it stays the terminating zero.
  result.reply.assign(size_t(length) + 1, 0);
  status = ReadExact(*socket, result.reply.data(), size_t(length), bounds);
  if (status != NetStatus::kOk) {
    result.reply.clear();
    result.failure = std::string("reply cut short: ") + NetStatusText(status);
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace sdk
