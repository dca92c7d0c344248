// Results of the session functions and the codes of the message callback.
#pragma once

namespace sdk {

enum SdkResult : int {
  SDR_OK = 0,
  SDR_NULL_HANDLE = 200,
  SDR_CONNECT_FAILED = 300,  // no connection, or a negotiation transaction failed
  SDR_LOGIN_REFUSED = 400,   // login or stream open refused
  SDR_LOGIN_OK = 450,
  SDR_PTZ_FAILED = 500,
  SDR_PTZ_CONNECTED = 550,
  SDR_NO_CAMERA = 600,        // channel not available to the user
  SDR_CONNECTION_LOST = 700,  // a stream connection was lost (message callback only)
  SDR_NO_VERSION = 725,       // the server did not answer "OK" to the version query
  SDR_BAD_VERSION = 750,
  SDR_PROXY_AUTH = 1015,  // the HTTP proxy asks for Basic credentials (message callback only)
};

}  // namespace sdk
