// Shared by the MPEG-4 decoder and encoder stand-ins of the XviD 1.x interface.
#ifndef OUTSIDE_XVID_API_XVID_COMMON_H
#define OUTSIDE_XVID_API_XVID_COMMON_H

#define OUTSIDE_BUILDING_XVID
#include "outside/include/xvid_interface.h"

#include "outside/protocol/host_protocol.h"

namespace outside {

// The protocol's picture format of an XviD colour space (flip bit removed);
// false for one the stand-ins do not serve.
inline bool XvidPictureFormat(int csp, PixelFormat& format, bool& flip) {
  flip = (unsigned(csp) & XVID_CSP_VFLIP) != 0;
  switch (unsigned(csp) & ~XVID_CSP_VFLIP) {
    case XVID_CSP_I420:
      format = PixelFormat::I420;
      return true;
    case XVID_CSP_YV12:
      format = PixelFormat::Yv12;
      return true;
    case XVID_CSP_YUY2:
      format = PixelFormat::Yuy2;
      return true;
    case XVID_CSP_BGR:
      format = PixelFormat::Bgr24;
      return true;
    case XVID_CSP_BGRA:
      format = PixelFormat::Bgra32;
      return true;
    case XVID_CSP_RGB555:
      format = PixelFormat::Rgb555;
      return true;
    case XVID_CSP_YVU9:
      format = PixelFormat::Yvu9;
      return true;
    default:
      return false;
  }
}

// Bytes of one row of a packed format; 0 for a planar one.
inline size_t PackedRowBytes(PixelFormat format, int width) {
  switch (format) {
    case PixelFormat::Yuy2:
    case PixelFormat::Rgb555:
      return size_t(width) * 2;
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24:
      return size_t(width) * 3;
    case PixelFormat::Bgra32:
      return size_t(width) * 4;
    case PixelFormat::Gray8:
      return size_t(width);
    default:
      return 0;
  }
}

// Both libraries' xvid_global: only initialisation is served.
inline int XvidGlobal(int opt, void* param1) {
  if (opt != XVID_GBL_INIT) {
    return XVID_ERR_FAIL;
  }
  const xvid_gbl_init_t* init = static_cast<const xvid_gbl_init_t*>(param1);
  if (init == nullptr || (init->version >> 16) != 1) {
    return XVID_ERR_VERSION;
  }
  return 0;
}

}  // namespace outside

#endif
