// Whole-message reads and writes over a connection. A message may arrive in
// any number of pieces; every wait for the next piece is bounded, and a stop
// flag is looked at between short slices of the wait, so a thread told to
// stop ends within a slice even while its peer is silent.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sdk/network.h"

namespace sdk {

// Longest single wait inside a bounded wait: the delay before a stop is seen.
constexpr int kWaitSliceMs = 20;

struct WaitBounds {
  int idleMs = 10000;                       // longest wait for the next bytes (or for room to send)
  const std::atomic<bool>* stop = nullptr;  // when set, give up (kAborted) at the next slice
};

// Reads exactly size bytes. Anything but kOk leaves the message incomplete.
NetStatus ReadExact(Socket& socket, void* data, size_t size, const WaitBounds& bounds);

// Waits for the next bytes and reads what is there (at most capacity).
NetStatus ReadSome(Socket& socket, void* data, size_t capacity, size_t& received, const WaitBounds& bounds);

// Sends all size bytes.
NetStatus WriteAll(Socket& socket, const void* data, size_t size, const WaitBounds& bounds);

}  // namespace sdk
