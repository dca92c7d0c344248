/*
 * Encodes and decodes single JPEG pictures by filling in the JPEG library's property record and
 * calling its entry points. An instance handle is a heap-allocated record: CreateInstance
 * initialises it, SetParam writes the picture set-up into it and DestroyInstance frees it.
 * EncodeFrame and DecodeFrame work on a copy of that record, so buffer pointers and whatever the
 * library writes during one frame do not reach the stored set-up. SetParam has to come before the
 * first frame, since its size and colour settings are checked for each one.
 */
#include "codec/dispatcher/jpeg_codec.h"

#include <cstdlib>
#include <new>

#include "base/dib_layout.h"
#include "codec/dispatcher/jpeg_records.h"
#include "codec/dispatcher/pixel_formats.h"

namespace orv {

using namespace jpeg;

namespace {

constexpr uint32_t kFormats[] = {kFourccRGB3, kFourccYUY2};

// The library works directly on the record's bytes, so its results can be read back with GetU32
// and GetI32 after a call.
JPEG_CORE_PROPERTIES* Core(CoreProperties& record) { return reinterpret_cast<JPEG_CORE_PROPERTIES*>(record.Data()); }

// The picture format that the DIB side of a record describes: 'YUY2' for
// YCbCr 4:2:2, 'RGB3' for BGR or RGB; 0 for anything else (not coded here).
uint32_t DibFormat(const CoreProperties& record) {
  uint32_t color = record.GetU32(core::kDibColor);
  if (color == IJL_YCBCR && record.GetU32(core::kDibSubsampling) == IJL_422) return kFourccYUY2;
  if (color == IJL_BGR || color == IJL_RGB) return kFourccRGB3;
  return 0;
}

// Prepares a frame copy of the instance's record; false when the set-up
// cannot be coded. 'YUY2' rows are 2 bytes a pixel, so the copy works
// with two DIB channels.
bool PrepareFrameCopy(const CoreProperties& instance, CoreProperties& copy) {
  copy = instance;
  int width = static_cast<int>(copy.GetU32(core::kDibWidth));
  int height = copy.GetI32(core::kDibHeight);
  // A negative height is normal here, as it marks rows stored from the top down. INT32_MIN is
  // refused because its magnitude does not fit an int.
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  uint32_t format = DibFormat(copy);
  if (format == 0) return false;
  // SetParam stores 3 channels for all formats; the change is made in the copy alone.
  if (format == kFourccYUY2) copy.PutU32(core::kDibChannels, 2);
  return true;
}

}  // namespace

// Reads through bindings_ because the parameter has already been moved from. The version entry
// point must be bound; a missing record or text just leaves the name without its version.
CJpegCodec::CJpegCodec(JpegBindings bindings) : bindings_(std::move(bindings)), name_("Intel JPEG ") {
  const void* versionRecord = bindings_.getLibVersion();
  if (versionRecord != nullptr) {
    const auto* text = static_cast<const char*>(
        LibVersion::FromData(const_cast<void*>(versionRecord))->GetPointer(version::kVersionText));
    if (text != nullptr) name_ += text;
  }
}

CJpegCodec::~CJpegCodec() = default;

uint32_t CJpegCodec::GetFourCC() const { return kFourccMJPG; }

uint16_t CJpegCodec::GetPixelFormats(uint32_t* list, uint16_t max) const {
  return CopyPixelFormats(kFormats, list, max);
}

int CJpegCodec::CreateInstance(CodecInstance* instance, int) {
  auto* record = new (std::nothrow) CoreProperties;
  if (record == nullptr) return ORV_ERR_NOMEMORY;
  // The handle is handed out only after the library has accepted the record, so a failure leaves
  // *instance untouched.
  if (bindings_.init(Core(*record)) != IJL_OK) {
    delete record;
    return ORV_ERR_FAILED;
  }
  *instance = record;
  return ORV_OK;
}

// The instance must come from CreateInstance and must not be used afterwards, whatever the result.
int CJpegCodec::DestroyInstance(CodecInstance instance) {
  auto* record = static_cast<CoreProperties*>(instance);
  int result = bindings_.free(Core(*record)) == IJL_OK ? ORV_OK : ORV_ERR_HANDLE;
  delete record;  // the handle is gone either way; keeping the record would only leak it
  return result;
}

int CJpegCodec::GetParam(CodecParams* params, CodecInstance instance) {
  const auto& record = *static_cast<CoreProperties*>(instance);
  uint32_t color = record.GetU32(core::kDibColor);
  params->name = GetName();
  params->format = (color == IJL_RGB || color == IJL_BGR) ? kFourccRGB3 : color == IJL_YCBCR ? kFourccYUY2 : 0;
  params->width = static_cast<int32_t>(record.GetU32(core::kDibWidth));
  int32_t height = record.GetI32(core::kDibHeight);
  // Undoes the sign that SetParam adds: 480 is stored as -480 and reported as 480. INT32_MIN has
  // no positive counterpart and passes unchanged.
  params->height = height < 0 && height != INT32_MIN ? -height : height;
  params->bitsPerPixel = FourccBitsPerPixel(params->format);
  params->quality = static_cast<int32_t>(record.GetU32(core::kQuality));
  params->macroblockMap = nullptr;
  params->watermarkRatio = 100;
  return ORV_OK;
}

int CJpegCodec::SetParam(CodecParams* params, CodecInstance instance) {
  auto& record = *static_cast<CoreProperties*>(instance);
  int width = params->width;
  switch (params->format) {
    case kFourccYUY2:
      record.PutU32(core::kDibColor, IJL_YCBCR);
      record.PutU32(core::kDibSubsampling, IJL_422);
      break;
    case kFourccRGB3:
      record.PutU32(core::kDibColor, IJL_BGR);
      record.PutU32(core::kDibSubsampling, IJL_NONE);
      break;
    // This layout can be stored, but DibFormat does not accept it, so encoding and decoding with
    // it return ORV_ERR_UNSUPPORTED.
    case kFourccYVU9:
      record.PutU32(core::kDibColor, IJL_YCBCR);
      record.PutU32(core::kDibSubsampling, IJL_411);
      break;
    default:
      break;
  }
  record.PutU32(core::kDibChannels, 3);
  record.PutU32(core::kJpgChannels, 3);
  record.PutU32(core::kJpgColor, IJL_YCBCR);
  record.PutU32(core::kJpgSubsampling, IJL_422);
  record.PutU32(core::kDibWidth, static_cast<uint32_t>(width));
  record.PutI32(core::kDibHeight, params->height == INT32_MIN ? 0 : -params->height);  // rows from the top down
  // Only BGR rows are padded to 4 bytes, as in a Windows bitmap; 'YUY2' rows
  // are exactly 2 bytes a pixel, the size the callers' buffers have.
  uint32_t pad = 0;
  // A row of 5 pixels has 15 bytes and a stride of 16, so pad is 1; with 4 pixels it is 0. The
  // upper bound on width keeps 3 * width within an int.
  if (DibFormat(record) == kFourccRGB3 && width > 0 && width < INT32_MAX / 3)
    pad = static_cast<uint32_t>(base::DibStride(width, 24)) - 3 * width;
  record.PutU32(core::kDibPadBytes, pad);
  record.PutU32(core::kJpgWidth, static_cast<uint32_t>(width));
  // The JPEG side keeps the plain height; the top-down sign belongs to the DIB side alone.
  record.PutU32(core::kJpgHeight, static_cast<uint32_t>(params->height));
  record.PutU32(core::kQuality, static_cast<uint32_t>(params->quality));
  params->bitsPerPixel = FourccBitsPerPixel(params->format);
  return ORV_OK;
}

int CJpegCodec::EncodeFrame(CodecInstance instance, const void* src, void* dst, int* len, int* keyFlag) {
  const auto& record = *static_cast<CoreProperties*>(instance);
  if (src == nullptr || dst == nullptr || len == nullptr || keyFlag == nullptr) return ORV_ERR_PARAM;
  CoreProperties copy;
  if (!PrepareFrameCopy(record, copy)) return ORV_ERR_UNSUPPORTED;
  // On entry *len is the size of dst, on success the number of bytes written. It is saved here
  // because *len is cleared before the library call, so that a failed encode reports no data.
  int capacity = *len;
  copy.PutPointer(core::kDibBytes, src);
  copy.PutPointer(core::kJpgBytes, dst);
  copy.PutU32(core::kJpgSizeBytes, static_cast<uint32_t>(capacity > 0 ? capacity : 0));
  *len = 0;
  *keyFlag = 0;
  if (capacity <= 0 || bindings_.write(Core(copy), IJL_JBUFF_WRITEWHOLEIMAGE) != IJL_OK) return ORV_ERR_FAILED;
  uint32_t written = copy.GetU32(core::kJpgSizeBytes);
  // A reported size beyond the buffer counts as a failure, and *len stays 0.
  if (written > static_cast<uint32_t>(capacity)) return ORV_ERR_FAILED;
  *len = static_cast<int>(written);
  *keyFlag = 1;
  return ORV_OK;
}

int CJpegCodec::EncodeFrameEx(CodecInstance, const void*, void*, int, int*, int*) { return ORV_ERR_UNSUPPORTED; }

// Decodes in two passes: the first reads just the header to learn the picture size, the second the
// pixels. On entry *len is the size of the JPEG data, on success the size of the decoded picture.
int CJpegCodec::DecodeFrame(CodecInstance instance, void* dst, const void* src, int* len, int*) {
  const auto& record = *static_cast<CoreProperties*>(instance);
  if (dst == nullptr || src == nullptr || len == nullptr || *len <= 0) return ORV_ERR_PARAM;
  CoreProperties copy;
  if (!PrepareFrameCopy(record, copy)) return ORV_ERR_UNSUPPORTED;
  copy.PutPointer(core::kJpgBytes, src);
  copy.PutU32(core::kJpgSizeBytes, static_cast<uint32_t>(*len));
  *len = 0;
  // The JPEG must have exactly the set-up's size: the caller's buffer holds
  // that picture and no more.
  if (bindings_.read(Core(copy), IJL_JBUFF_READPARAMS) != IJL_OK) return ORV_ERR_FAILED;
  int32_t height = copy.GetI32(core::kDibHeight);
  // Widened to 64 bits before the sign is dropped, so the negation cannot overflow. A set-up
  // height of -480 gives 480 rows to compare with the JPEG's height.
  uint32_t rows = static_cast<uint32_t>(height < 0 ? -static_cast<int64_t>(height) : height);
  if (copy.GetU32(core::kJpgWidth) != copy.GetU32(core::kDibWidth) || copy.GetU32(core::kJpgHeight) != rows)
    return ORV_ERR_UNSUPPORTED;
  // The output buffer is set only now, after the size check; decoding before it could write past
  // the caller's picture.
  copy.PutPointer(core::kDibBytes, dst);
  if (bindings_.read(Core(copy), IJL_JBUFF_READWHOLEIMAGE) != IJL_OK) return ORV_ERR_FAILED;
  // Multiplied in 64 bits, and a result above INT32_MAX is reported as INT32_MAX.
  int64_t decoded = static_cast<int64_t>(copy.GetU32(core::kDibLineBytes)) * rows;
  *len = decoded > INT32_MAX ? INT32_MAX : static_cast<int>(decoded);
  return ORV_OK;
}

int LoadJpegCodec(LibraryLoader& libraries, CodecRegistry& registry) {
  JpegBindings b;
  b.library = libraries.Load("ijl15.dll");
  if (b.library == nullptr) return 0;
  // On a missing entry point the early return destroys b, and with it the library object it owns.
  if (!BindEntry(*b.library, "ijlInit", b.init) || !BindEntry(*b.library, "ijlFree", b.free) ||
      !BindEntry(*b.library, "ijlRead", b.read) || !BindEntry(*b.library, "ijlWrite", b.write) ||
      !BindEntry(*b.library, "ijlGetLibVersion", b.getLibVersion) || !BindEntry(*b.library, "ijlErrorStr", b.errorStr))
    return 0;
  // The library moves into the codec together with the function pointers, so it stays owned for as
  // long as they can be called.
  registry.push_back(std::make_unique<CJpegCodec>(std::move(b)));
  return 1;
}

}  // namespace orv
