/*
 * Gives a short phrase for a NetStatus, for use in messages; a value outside the enumeration
 * passes the switch and yields "unknown".
 */
#include "sdk/network.h"

namespace sdk {

const char* NetStatusText(NetStatus status) {
  switch (status) {
    case NetStatus::kOk:
      return "ok";
    case NetStatus::kTimeout:
      return "timed out";
    case NetStatus::kClosed:
      return "connection closed by the peer";
    case NetStatus::kError:
      return "network error";
    case NetStatus::kAborted:
      return "stopped";
  }
  return "unknown";
}

}  // namespace sdk
