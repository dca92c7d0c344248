// Results of the session functions and the codes of the message callback:
// the library's public enumeration (sdk/sedrin.h), also named in namespace sdk.
#pragma once

#include "sdk/sedrin.h"

namespace sdk {

using ::SdkResult;
using ::SDR_BAD_VERSION;
using ::SDR_CONNECT_FAILED;
using ::SDR_CONNECTION_LOST;
using ::SDR_LOGIN_OK;
using ::SDR_LOGIN_REFUSED;
using ::SDR_NO_CAMERA;
using ::SDR_NO_VERSION;
using ::SDR_NULL_HANDLE;
using ::SDR_OK;
using ::SDR_PROXY_AUTH;
using ::SDR_PTZ_CONNECTED;
using ::SDR_PTZ_FAILED;

}  // namespace sdk
