// "ijl15.dll": JPEG reading and writing through the core-properties record,
// with the coding done by the codec host (libjpeg-turbo).
#define OUTSIDE_BUILDING_IJL15
#include "outside/include/ijl15.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "outside/client/host_client.h"

namespace {

using namespace outside;

// The library's state behind jprops.state.
struct State {
  // Stays open between reads and serves only the header pass; whole pictures are decoded by a
  // client made for the one call.
  HostClient reader;
};

// TJSAMP_ values of the coded picture, as the host reports them.
IJL_SUBSAMPLING SubsamplingOf(int tj_subsampling) {
  switch (tj_subsampling) {
    case 1:
      return IJL_422;
    case 2:
      return IJL_411;
    default:
      return IJL_NONE;
  }
}

// The DIB's picture format; false when not served.
bool DibFormat(const JPEG_CORE_PROPERTIES& p, bool writing, PixelFormat& format, size_t& pixel_bytes) {
  if ((p.DIBColor == IJL_BGR || p.DIBColor == IJL_RGB) && p.DIBChannels == 3) {
    format = p.DIBColor == IJL_BGR ? PixelFormat::Bgr24 : PixelFormat::Rgb24;
    pixel_bytes = 3;
    return true;
  }
  if (p.DIBColor == IJL_G && p.DIBChannels == 1) {
    format = PixelFormat::Gray8;
    pixel_bytes = 1;
    return true;
  }
  // A writer may state three channels for YUY2, but a pixel is still counted as two bytes.
  if (p.DIBColor == IJL_YCBCR && p.DIBSubsampling == IJL_422 &&
      (p.DIBChannels == 2 || (writing && p.DIBChannels == 3))) {
    format = PixelFormat::Yuy2;
    pixel_bytes = 2;
    return true;
  }
  return false;
}

// An empty file, one over the payload limit and a short read all fail. The open shares the file
// for reading only, so it also fails while another handle has it open for writing.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& data) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size > 0 && size <= kMaxPayload - 16;
  if (ok) {
    data.resize(size);
    DWORD read = 0;
    ok = ReadFile(file, data.data(), size, &read, nullptr) && read == size;
  }
  CloseHandle(file);
  return ok;
}

// CREATE_ALWAYS empties an existing file at once, so a write that fails afterwards does not bring
// the old contents back.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& data) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD written = 0;
  const bool ok = WriteFile(file, data.data(), DWORD(data.size()), &written, nullptr) && written == data.size();
  CloseHandle(file);
  return ok;
}

// Works in two passes. The header pass runs for every accepted type and fills the JPG fields; the
// parameter and header types stop there. A whole-image read then checks the caller's DIB fields
// against them and decodes the pixels with a second client. A failure in the second pass leaves
// the JPG fields filled in.
IJLERR Read(JPEG_CORE_PROPERTIES* p, IJLIOTYPE iotype) {
  State* state = static_cast<State*>(p->jprops.state);
  if (state == nullptr) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  const bool from_file =
      iotype == IJL_JFILE_READPARAMS || iotype == IJL_JFILE_READWHOLEIMAGE || iotype == IJL_JFILE_READHEADER;
  const bool whole = iotype == IJL_JFILE_READWHOLEIMAGE || iotype == IJL_JBUFF_READWHOLEIMAGE;
  if (!from_file && iotype != IJL_JBUFF_READPARAMS && iotype != IJL_JBUFF_READWHOLEIMAGE &&
      iotype != IJL_JBUFF_READHEADER) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  FrameRequest request;
  if (from_file) {
    if (p->JPGFile == nullptr) {
      return IJL_INVALID_FILENAME;
    }
    if (!ReadWholeFile(p->JPGFile, request.data)) {
      return IJL_FILE_ERROR;
    }
  } else {
    if (p->JPGBytes == nullptr || p->JPGSizeBytes == 0 || p->JPGSizeBytes > kMaxPayload - 16) {
      return IJL_INVALID_JPEG_PROPERTIES;
    }
    request.data.assign(p->JPGBytes, p->JPGBytes + p->JPGSizeBytes);
  }
  // This client is asked only for headers, so the pixel format named here has no bearing on the
  // pixels a whole read delivers.
  if (!state->reader.IsOpen()) {
    OpenRequest open;
    open.kind = CoderKind::JpegDecoder;
    open.format = PixelFormat::Bgr24;
    if (!state->reader.Open(open)) {
      return IJL_INTERNAL_ERROR;
    }
  }
  // The same request, JPEG bytes included, serves both passes; only its flags change.
  request.flags = kHeaderOnly;
  Reply header;
  if (!state->reader.Code(request, header)) {
    return IJL_INTERNAL_ERROR;
  }
  if (header.status != HostStatus::Ok || header.width <= 0 || header.height <= 0) {
    return IJL_ERR_NOT_JPEG;
  }
  // Set before the DIB checks, so a caller can read the parameters first, size its buffer from
  // them and then ask for the whole image.
  p->JPGWidth = uint32_t(header.width);
  p->JPGHeight = uint32_t(header.height);
  p->JPGChannels = uint32_t(header.channels);
  // Judged by the channel count alone. IJL_OTHER is accepted for a header read but refused below
  // for a whole image.
  p->JPGColor = header.channels == 1 ? IJL_G : header.channels == 3 ? IJL_YCBCR : IJL_OTHER;
  // In a header reply the flags field carries the subsampling code.
  p->JPGSubsampling = SubsamplingOf(header.flags);
  if (!whole) {
    return IJL_OK;
  }
  PixelFormat format;
  size_t pixel_bytes = 0;
  if (!DibFormat(*p, false, format, pixel_bytes)) {
    return IJL_UNSUPPORTED_BYTES_PER_PIXEL;
  }
  if (header.channels != 1 && header.channels != 3) {
    return IJL_UNSUPPORTED_SUBSAMPLING;
  }
  // Widening before the minus sign keeps the lowest 32-bit value from overflowing.
  const int64_t dib_height = p->DIBHeight < 0 ? -int64_t(p->DIBHeight) : int64_t(p->DIBHeight);
  // Nothing is scaled or cropped: the DIB has to have exactly the JPEG's size, with the height's
  // sign set aside.
  if (p->DIBBytes == nullptr || p->DIBWidth != p->JPGWidth || dib_height != int64_t(p->JPGHeight)) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  // The host decodes to one pixel format; each read picks it anew.
  OpenRequest open;
  open.kind = CoderKind::JpegDecoder;
  open.width = header.width;
  open.height = header.height;
  open.format = format;
  HostClient decoder;
  if (!decoder.Open(open)) {
    return IJL_INTERNAL_ERROR;
  }
  // A negative height asks the host to flip the rows, except for YUY2, whose rows keep their order
  // whatever the sign.
  request.flags = (p->DIBHeight < 0 && format != PixelFormat::Yuy2) ? kFlipRows : 0;
  Reply pixels;
  if (!decoder.Code(request, pixels)) {
    return IJL_INTERNAL_ERROR;
  }
  const size_t row = size_t(header.width) * pixel_bytes;
  // The copy below reads row x height bytes from the reply, so any other size is refused.
  if (pixels.status != HostStatus::Ok || pixels.data.size() != row * size_t(header.height)) {
    return IJL_ERR_DATA;
  }
  const size_t line = row + p->DIBPadBytes;
  for (int y = 0; y < header.height; ++y) {
    std::memcpy(p->DIBBytes + size_t(y) * line, pixels.data.data() + size_t(y) * row, row);
  }
  p->jprops.DIBLineBytes = uint32_t(line);
  return IJL_OK;
}

// Packs the caller's lines without their padding, codes them with a client made for this call and
// delivers the result to a file or to the caller's buffer. The state is tested only as a sign that
// ijlInit has run; its reader is not used. The destination is looked at only once the coding is
// done.
IJLERR Write(JPEG_CORE_PROPERTIES* p, IJLIOTYPE iotype) {
  if (p->jprops.state == nullptr) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  if (iotype != IJL_JFILE_WRITEWHOLEIMAGE && iotype != IJL_JBUFF_WRITEWHOLEIMAGE) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  PixelFormat format;
  size_t pixel_bytes = 0;
  if (!DibFormat(*p, true, format, pixel_bytes)) {
    // A YCbCr DIB is blamed on its subsampling even when the channel count is what ruled it out.
    return p->DIBColor == IJL_YCBCR ? IJL_UNSUPPORTED_SUBSAMPLING : IJL_UNSUPPORTED_BYTES_PER_PIXEL;
  }
  const int64_t height = p->DIBHeight < 0 ? -int64_t(p->DIBHeight) : int64_t(p->DIBHeight);
  // YUY2 shares its chroma between two neighbouring pixels, so an odd width is refused.
  if (p->DIBBytes == nullptr || p->DIBWidth == 0 || height == 0 || p->DIBWidth > uint32_t(kMaxPictureSide) ||
      height > kMaxPictureSide || (format == PixelFormat::Yuy2 && p->DIBWidth % 2 != 0)) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  const size_t row = size_t(p->DIBWidth) * pixel_bytes;
  const size_t line = row + p->DIBPadBytes;
  FrameRequest request;
  request.data.resize(row * size_t(height));
  for (int64_t y = 0; y < height; ++y) {
    std::memcpy(request.data.data() + size_t(y) * row, p->DIBBytes + size_t(y) * line, row);
  }
  request.flags = (p->DIBHeight < 0 && format != PixelFormat::Yuy2) ? kFlipRows : 0;
  OpenRequest open;
  open.kind = CoderKind::JpegEncoder;
  open.width = int32_t(p->DIBWidth);
  open.height = int32_t(height);
  open.format = format;
  // A quality outside 1 to 100 falls back to 75, the value ijlInit also sets.
  open.quality = p->jquality > 0 && p->jquality <= 100 ? int32_t(p->jquality) : 75;
  open.subsampling = p->JPGColor == IJL_G ? 2 : p->JPGSubsampling == IJL_422 ? 1 : 0;
  HostClient encoder;
  Reply reply;
  if (!encoder.Open(open) || !encoder.Code(request, reply)) {
    return IJL_INTERNAL_ERROR;
  }
  if (reply.status != HostStatus::Ok || reply.data.empty()) {
    return IJL_INVALID_ENCODER;
  }
  if (iotype == IJL_JFILE_WRITEWHOLEIMAGE) {
    if (p->JPGFile == nullptr) {
      return IJL_INVALID_FILENAME;
    }
    if (!WriteWholeFile(p->JPGFile, reply.data)) {
      return IJL_FILE_ERROR;
    }
  } else {
    if (p->JPGBytes == nullptr) {
      return IJL_INVALID_JPEG_PROPERTIES;
    }
    // On entry JPGSizeBytes is the room in the buffer. When that is too small the field is left as
    // it was, so it does not tell the caller the size needed.
    if (reply.data.size() > p->JPGSizeBytes) {
      return IJL_BUFFER_TOO_SMALL;
    }
    std::memcpy(p->JPGBytes, reply.data.data(), reply.data.size());
  }
  // The coded size replaces the room, so a caller that reuses the record for another buffer write
  // has to set the room again.
  p->JPGSizeBytes = uint32_t(reply.data.size());
  return IJL_OK;
}

}  // namespace

// Clears the whole record, so the caller's own fields have to be set after this call. Calling it
// again on a live record without ijlFree first loses the old state.
extern "C" IJLERR OUTSIDE_CALL ijlInit(JPEG_CORE_PROPERTIES* jcprops) {
  if (jcprops == nullptr) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  // Allocated before the record is touched, so a failure here leaves the record unchanged.
  State* state = new (std::nothrow) State;
  if (state == nullptr) {
    return IJL_MEMORY_ERROR;
  }
  std::memset(jcprops, 0, sizeof *jcprops);
  jcprops->DIBChannels = 3;
  jcprops->DIBColor = IJL_BGR;
  jcprops->DIBSubsampling = IJL_NONE;
  jcprops->JPGChannels = 3;
  jcprops->JPGColor = IJL_YCBCR;
  jcprops->JPGSubsampling = IJL_411;
  jcprops->jquality = 75;
  jcprops->jprops.state = state;
  return IJL_OK;
}

extern "C" IJLERR OUTSIDE_CALL ijlFree(JPEG_CORE_PROPERTIES* jcprops) {
  if (jcprops == nullptr) {
    return IJL_INVALID_JPEG_PROPERTIES;
  }
  // Deleting null does nothing, and the pointer is cleared next, so a second ijlFree also returns
  // IJL_OK. Reads and writes are refused from then on until ijlInit runs again.
  delete static_cast<State*>(jcprops->jprops.state);
  jcprops->jprops.state = nullptr;
  return IJL_OK;
}

extern "C" IJLERR OUTSIDE_CALL ijlRead(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype) {
  return jcprops != nullptr ? Read(jcprops, iotype) : IJL_INVALID_JPEG_PROPERTIES;
}

extern "C" IJLERR OUTSIDE_CALL ijlWrite(JPEG_CORE_PROPERTIES* jcprops, IJLIOTYPE iotype) {
  return jcprops != nullptr ? Write(jcprops, iotype) : IJL_INVALID_JPEG_PROPERTIES;
}

extern "C" const IJLibVersion* OUTSIDE_CALL ijlGetLibVersion(void) {
  // Static, so the returned pointer stays valid after the call; the caller must not free it.
  static const IJLibVersion version = {1, 51, 0, "ijl15.dll", "1.51", "1.51.0.0", __DATE__, "cdecl"};
  return &version;
}

// Every code gets a string literal, unknown ones included, so the result is never null and must
// not be freed.
extern "C" const char* OUTSIDE_CALL ijlErrorStr(IJLERR code) {
  switch (code) {
    case IJL_OK:
      return "No error";
    case IJL_INVALID_ENCODER:
      return "The picture could not be encoded";
    case IJL_UNSUPPORTED_SUBSAMPLING:
      return "Unsupported subsampling";
    case IJL_UNSUPPORTED_BYTES_PER_PIXEL:
      return "Unsupported DIB colour or channel count";
    case IJL_MEMORY_ERROR:
      return "Out of memory";
    case IJL_INVALID_JPEG_PROPERTIES:
      return "Invalid properties record";
    case IJL_INVALID_FILENAME:
      return "No file name";
    case IJL_ERR_NOT_JPEG:
      return "Not a JPEG stream";
    case IJL_ERR_DATA:
      return "Damaged JPEG data";
    case IJL_FILE_ERROR:
      return "File read or write failed";
    case IJL_INTERNAL_ERROR:
      return "The codec host could not be reached";
    case IJL_BUFFER_TOO_SMALL:
      return "The JPEG buffer is too small";
    default:
      return "Unknown error";
  }
}
