// Fuzzes the recorder message parser: the push, pull and audio stream readers
// over a connection that hands out the bytes in pieces, and the reply and
// configuration readers. First byte: which reader; second: the piece size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/recorder_protocol.h"
#include "sdk/stream_reader.h"
#include "sdk/testing/memory_socket.h"

// Each run drives one reader, chosen by the first byte, so an input exercises the same path
// whenever it is replayed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 4;
  // Pieces are 1 to 64 bytes long, so headers and payloads also arrive split at awkward places.
  const size_t piece = size_t(data[1] % 64) + 1;
  data += 2;
  size -= 2;
  sdk::testing::MemorySocket socket(data, size, piece);
  const sdk::WaitBounds bounds{10, nullptr};
  // Allocated once and reused by later runs, so it can still hold bytes of an earlier input.
  static std::vector<uint8_t> buffer(sdk::kMaxVideoPacket);
  switch (mode) {
    case 0:
      // The limit ends a run even if the reader keeps returning events other than kEnd. Those that
      // are not packets are simply passed over.
      for (int i = 0; i < 1000; ++i) {
        const sdk::StreamRead read = sdk::ReadPushMessage(socket, buffer.data(), bounds);
        if (read.event == sdk::StreamEvent::kEnd) break;
        if (read.event == sdk::StreamEvent::kPacket) {
          // Touch every payload byte the packet claims, inside the buffer.
          volatile uint8_t sum = 0;
          // The volatile sum keeps the compiler from dropping these reads, so a length reaching
          // past the buffer can show up under a memory checker.
          for (uint32_t k = 0; k < read.info.length; ++k) sum = uint8_t(sum + read.info.data[k]);
        }
      }
      break;
    case 1:
      for (int i = 0; i < 1000; ++i) {
        const sdk::StreamRead read = sdk::ReadPullReply(socket, buffer.data(), bounds);
        if (read.event == sdk::StreamEvent::kEnd) break;
        if (read.event == sdk::StreamEvent::kPacket) {
          volatile uint8_t sum = 0;
          for (uint32_t k = 0; k < read.info.length; ++k) sum = uint8_t(sum + read.info.data[k]);
        }
      }
      break;
    case 2:
      for (int i = 0; i < 1000; ++i) {
        // Audio packets share the video buffer, and the size to read comes from the result itself.
        const sdk::AudioRead read = sdk::ReadAudioPacket(socket, buffer.data(), bounds);
        if (read.event == sdk::AudioEvent::kEnd) break;
        if (read.event == sdk::AudioEvent::kPacket) {
          volatile uint8_t sum = 0;
          for (size_t k = 0; k < read.size; ++k) sum = uint8_t(sum + read.data[k]);
        }
      }
      break;
    default: {
      std::string word;
      int64_t length = 0;
      uint8_t header[sdk::kTalvHeaderSize] = {};
      // The header has a fixed size, so a shorter input is padded with zeros and a longer one is
      // cut.
      std::memcpy(header, data, size < sizeof header ? size : sizeof header);
      sdk::ParseTalvReplyHeader(header, word, length);
      bool clamped = false;
      sdk::ParseChannelCount(data, size, clamped);
      sdk::PushLoginReply push;
      sdk::ParsePushLoginReply(data, size, push);
      sdk::PullLoginReply pull;
      sdk::ParsePullLoginReply(data, size, pull);
      std::string words[3];
      const int n = sdk::ScanWords(data, size, words, 3);
      // The second word is used only when the scan reports at least two.
      if (n >= 2) {
        sdk::ServerKindForVersion(words[1]);
        sdk::ConfigModelIndex(words[1]);
      }
      std::vector<uint8_t> config(sdk::kConfigSize, 0);
      std::memcpy(config.data(), data, size < config.size() ? size : config.size());
      // The byte gives values from -100 to 155, so negative arguments are tried too. An empty
      // input passes 0.
      sdk::ReadChannelTable(config.data(), size > 0 ? int(data[0]) - 100 : 0);
      break;
    }
  }
  return 0;
}
