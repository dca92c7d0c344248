// Requests and replies through the shared buffer (after Attach), so that a
// frame costs no socket call while both sides are awake.
//
// Layout of the shared buffer:
//   [0, kSharedControlBytes)             control block (words below)
//   [kSharedControlBytes, +kSharedRequestBytes)  request payload (client writes)
//   [kSharedReplyOffset, end)            reply data (host writes)
//
// A request: the client writes the payload, its type and length, then
// publishes it by storing the next request sequence number. The host answers by
// writing the reply fields and data, then storing that number as the reply
// sequence. Each side waits for the other's sequence word by spinning for a
// short, bounded time and then sleeping in the socket: before sleeping it sets
// its "waiting" word, and the other side, after publishing, sends a Wake
// message (a heading without payload) when it finds that word set. Both sides
// store their own word, fence, then read the other's, so one of them always
// sees the other (a spare Wake may result; Wake messages are skipped wherever a
// message is read). A side that dies leaves the other one waiting in the socket,
// which then reports the closed connection.
//
// The host copies a request out of the buffer before parsing it and checks
// its length; the client checks the reply's data length against the reply area.
#ifndef OUTSIDE_SHARED_CHANNEL_H
#define OUTSIDE_SHARED_CHANNEL_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace outside {

constexpr size_t kSharedControlBytes = 4096;
constexpr size_t kSharedRequestBytes = 1u << 20;  // larger frames go through the socket
constexpr size_t kSharedReplyOffset = kSharedControlBytes + kSharedRequestBytes;
constexpr size_t kMinSharedBytes = kSharedReplyOffset + 4096;

// Control words (byte offsets; each on a cache line of its own).
constexpr size_t kRequestSeqOffset = 0;       // client: last request published
constexpr size_t kReplySeqOffset = 64;        // host: last request answered
constexpr size_t kHostWaitingOffset = 128;    // host: asleep in the socket, send a Wake
constexpr size_t kClientWaitingOffset = 192;  // client: asleep in the socket, send a Wake
constexpr size_t kRequestTypeOffset = 256;    // MessageType of the request (Frame or Flush)
constexpr size_t kRequestLengthOffset = 260;  // payload bytes in the request area
constexpr size_t kReplyFieldsOffset = 320;    // kReplyFieldsSize bytes: the reply's fixed fields

// Spins: the client's covers a D1 decode; the host's covers a caller that
// asks for frame after frame. Beyond them each side sleeps in its socket.
constexpr int kClientSpinMicroseconds = 3000;
constexpr int kHostSpinMicroseconds = 1000;

inline uint32_t LoadSharedWord(const uint8_t* view, size_t offset) {
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(view + offset), __ATOMIC_ACQUIRE);
}

inline void StoreSharedWord(uint8_t* view, size_t offset, uint32_t value) {
  __atomic_store_n(reinterpret_cast<uint32_t*>(view + offset), value, __ATOMIC_RELEASE);
}

// Between storing one's own waiting word and reading the other side's sequence.
inline void SharedFence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

inline void SpinPause() {
#if defined(__SSE2__)
  _mm_pause();
#endif
}

// Spins until done() or the bound passes; true when done() came true.
template <typename Done>
bool SpinFor(int microseconds, Done done) {
  if (done()) {
    return true;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      SpinPause();
      if (done()) {
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= end) {
      return done();
    }
  }
}

}  // namespace outside

#endif
