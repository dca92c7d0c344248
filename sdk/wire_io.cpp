#include "sdk/wire_io.h"

#include <algorithm>

namespace sdk {

namespace {

bool Stopped(const WaitBounds& bounds) { return bounds.stop != nullptr && bounds.stop->load(); }

}  // namespace

NetStatus ReadSome(Socket& socket, void* data, size_t capacity, size_t& received, const WaitBounds& bounds) {
  received = 0;
  int waited = 0;
  for (;;) {
    const int slice = std::min(kWaitSliceMs, std::max(0, bounds.idleMs - waited));
    const NetStatus status = socket.Receive(data, capacity, received, slice);
    if (status != NetStatus::kTimeout) return status;
    waited += slice;
    if (Stopped(bounds)) return NetStatus::kAborted;
    if (waited >= bounds.idleMs) return NetStatus::kTimeout;
  }
}

NetStatus ReadExact(Socket& socket, void* data, size_t size, const WaitBounds& bounds) {
  uint8_t* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    size_t got = 0;
    const NetStatus status = ReadSome(socket, p, size, got, bounds);
    if (status != NetStatus::kOk) return status;
    p += got;
    size -= got;
  }
  return NetStatus::kOk;
}

NetStatus WriteAll(Socket& socket, const void* data, size_t size, const WaitBounds& bounds) {
  // The stop flag does not refuse a send: a stopping pull thread still sends
  // its stop request. A send stuck on a full connection ends by Abort().
  return socket.Send(data, size, bounds.idleMs);
}

}  // namespace sdk
