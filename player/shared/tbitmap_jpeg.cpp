/*
 * Decodes a JPEG file into a 24-bit TBitmap through a table of three library functions. LoadJpeg
 * initialises the library, reads the file's parameters, sizes the pixel buffer, has the whole
 * image decoded straight into it and then frees the library instance. Every failure after the
 * table is fetched goes through one local helper that undoes what was started. The work record
 * survives a successful load and is reused by the next one.
 */
#include <string>

#include "player/shared/tbitmap.h"
#include "player/shared/tbitmap_jpeg.h"

namespace player {

namespace {

// Borrowed, not owned: the table must outlive its use. It is looked at on each call, so it also
// takes effect after the real library was bound.
const IjlFunctions* g_override = nullptr;

}  // namespace

IjlFunctions BindJpegLibrary();  // per platform

const IjlFunctions& JpegLibrary() {
  if (g_override) return *g_override;
  // Bound once, at the first call without an override; a failed binding is kept too and not tried
  // again.
  static const IjlFunctions bound = BindJpegLibrary();
  return bound;
}

void OverrideJpegLibrary(const IjlFunctions* functions) { g_override = functions; }

bool TBitmap::LoadJpeg(const std::string& path) {
  const player::IjlFunctions& ijl = player::JpegLibrary();
  if (!jpegWork_) jpegWork_.reset(new player::JpegWorkRecord());
  JPEG_CORE_PROPERTIES& props = jpegWork_->props;
  props = JPEG_CORE_PROPERTIES{};

  // Releases the library instance and the work record once, then empties the picture.
  bool initialised = false;
  // The instance is freed before the record is destroyed, because props lives inside the record;
  // props is dangling afterwards, so each caller returns at once.
  auto fail = [&](const char* reason) {
    if (initialised) ijl.free(&props);
    jpegWork_.reset();
    return Fail(reason);
  };

  // Missing functions are caught before any is called, and initialised is still false here, so
  // fail does not call a null free.
  if (!ijl.init || !ijl.read || !ijl.free || ijl.init(&props) != IJL_OK) {
    return fail("TBitmap: Cannot initialize Intel JPEG library\n");
  }
  initialised = true;
  props.JPGFile = path.c_str();
  if (ijl.read(&props, IJL_JFILE_READPARAMS) != IJL_OK) return fail("TBitmap: Cannot read JPEG file header\n");

  switch (props.JPGChannels) {
    case 1:
      props.JPGColor = IJL_G;
      break;
    case 3:
      props.JPGColor = IJL_YCBCR;
      break;
    case 4:
      return fail("JPEG decode: 4 channel ");
    default:
      return fail("JPEG deode: unknown format\n");
  }

  const uint64_t width = props.JPGWidth;
  const uint64_t height = props.JPGHeight;
  if (width == 0 || height == 0 || width > player::kMaxPictureSide || height > player::kMaxPictureSide) {
    return fail("TBitmap: memory allocation error when decode JPEG !!!\n");
  }
  const uint64_t stride = player::DibStride(static_cast<int64_t>(width), 24);
  if (!EnsureCapacity(stride * height)) return fail("TBitmap: memory allocation error when decode JPEG !!!\n");

  props.DIBWidth = static_cast<uint32_t>(width);
  props.DIBHeight = static_cast<int32_t>(height);  // top row first
  props.DIBChannels = 3;
  props.DIBColor = IJL_BGR;
  // Padding that fills a row up to the stride: 5 pixels take 15 bytes, so a 16-byte stride leaves
  // 1.
  props.DIBPadBytes = static_cast<uint32_t>(stride - 3 * width);
  props.DIBBytes = bits_.get();
  if (ijl.read(&props, IJL_JFILE_READWHOLEIMAGE) != IJL_OK) return fail("TBitmap: Cannot read JPEG image data\n");

  MakeEmpty();
  // Rows were written top-down.
  info_ = player::MakeDibInfoHeader(static_cast<int32_t>(width), -static_cast<int32_t>(height), 24);
  // The sign for the row order stays in the header; height_ is always the positive row count.
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  ijl.free(&props);
  // The record outlives this call but the path's buffer may not, so no borrowed pointer is left in
  // it.
  props.JPGFile = nullptr;
  props.DIBBytes = nullptr;
  lastError_.clear();
  return true;
}

}  // namespace player
