// Video for Windows codec driver for MPEG-4 Part 2 ('XVID'), registered as
// vidc.xvid. Decompresses to YUY2 or 24-bit RGB and compresses 24/32-bit RGB
// or YUY2 pictures, with the coding done by the codec host.
#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

#include <cstring>
#include <new>

#include "base/dib_layout.h"
#include "outside/client/host_client.h"

namespace {

using outside::CoderKind;
using outside::FrameRequest;
using outside::HostClient;
using outside::HostStatus;
using outside::OpenRequest;
using outside::PixelFormat;
using outside::Reply;

// Answers Video for Windows driver messages by passing frames to the codec host, with one Instance
// for each opened driver. DriverProc returns the Instance from DRV_OPEN, receives it back as the
// driver id, and frees it on DRV_CLOSE. The query functions judge headers without changing state;
// the begin functions open a host coder and remember the uncompressed header; the frame functions
// begin again by themselves when that header differs. Decoding and encoding keep separate
// connections and flags, so one can end while the other runs. Rows are converted between the
// padded RGB layout in memory and the unpadded one the host uses.
constexpr DWORD kXvid = mmioFOURCC('X', 'V', 'I', 'D');
constexpr DWORD kYuy2 = mmioFOURCC('Y', 'U', 'Y', '2');

// The codec state handed out by ICM_GETSTATE and taken by ICM_SETSTATE.
struct CodecState {
  char magic[4];         // "XVS1"
  int32_t quantiser;     // 2..31; 0: from the frame quality
  int32_t key_interval;  // frames between key frames
  int32_t reserved;
};
// Applications keep this block as raw bytes and hand it back later, so its size and field order
// must stay as they are.
static_assert(sizeof(CodecState) == 16, "state block size");

// The decoding and encoding flags say whether a begin succeeded and still holds; the two saved
// headers mean something only while their flag is set.
struct Instance {
  HostClient decoder;
  HostClient encoder;
  BITMAPINFOHEADER decode_out{};
  BITMAPINFOHEADER encode_in{};
  CodecState state{{'X', 'V', 'S', '1'}, 0, 10, 0};
  bool decoding = false;
  bool encoding = false;
  // Number of the last key frame, or -1 before the first one, which forces the next frame to be a
  // key frame.
  LONG last_key = -1;
};

// Codes are compared as numbers, so upper and lower case spellings need their own entries.
bool IsMpeg4(DWORD compression) {
  switch (compression) {
    case mmioFOURCC('X', 'V', 'I', 'D'):
    case mmioFOURCC('x', 'v', 'i', 'd'):
    case mmioFOURCC('D', 'I', 'V', 'X'):
    case mmioFOURCC('d', 'i', 'v', 'x'):
    case mmioFOURCC('D', 'X', '5', '0'):
    case mmioFOURCC('F', 'M', 'P', '4'):
      return true;
    default:
      return false;
  }
}

// The host's picture format for an uncompressed header; false when not served.
bool PictureFormatOf(const BITMAPINFOHEADER* h, PixelFormat& format, bool& flip) {
  flip = false;
  if (h->biCompression == kYuy2 && h->biBitCount == 16) {
    format = PixelFormat::Yuy2;
    return true;
  }
  if (h->biCompression == BI_RGB && (h->biBitCount == 24 || h->biBitCount == 32)) {
    format = h->biBitCount == 24 ? PixelFormat::Bgr24 : PixelFormat::Bgra32;
    // A positive height marks an RGB picture stored bottom row first, which the host is asked to
    // flip; a negative one is already top-down. YUY2 is never flipped, whatever the sign.
    flip = h->biHeight > 0;
    return true;
  }
  return false;
}

// The sign of the height gives only the row order, so the limits apply to its absolute value.
bool SizeOk(const BITMAPINFOHEADER* h) {
  const LONG height = h->biHeight < 0 ? -h->biHeight : h->biHeight;
  return h->biWidth > 0 && height > 0 && h->biWidth <= outside::kMaxPictureSide && height <= outside::kMaxPictureSide;
}

LONG AbsHeight(const BITMAPINFOHEADER* h) { return h->biHeight < 0 ? -h->biHeight : h->biHeight; }

// Row length of an uncompressed picture in memory (RGB rows are padded to 4 bytes).
size_t RowBytes(const BITMAPINFOHEADER* h) {
  const int wholeByteBits = h->biBitCount / 8 * 8;
  // A 24-bit row of 350 pixels has 1050 bytes and takes 1052 in memory; a YUY2 row of 350 pixels
  // takes 700, with no padding added.
  return h->biCompression == BI_RGB ? size_t(base::DibStride(h->biWidth, wholeByteBits))
                                    : size_t(h->biWidth) * (wholeByteBits / 8);
}

// A null output asks about the input alone. Otherwise both sizes must be equal, since nothing is
// scaled, though the signs of the heights may differ.
LRESULT DecompressQuery(const BITMAPINFO* in, const BITMAPINFO* out) {
  if (in == nullptr || !IsMpeg4(in->bmiHeader.biCompression) || !SizeOk(&in->bmiHeader)) {
    return ICERR_BADFORMAT;
  }
  if (out == nullptr) {
    return ICERR_OK;
  }
  PixelFormat format;
  bool flip;
  if (!PictureFormatOf(&out->bmiHeader, format, flip) || out->bmiHeader.biWidth != in->bmiHeader.biWidth ||
      AbsHeight(&out->bmiHeader) != AbsHeight(&in->bmiHeader)) {
    return ICERR_BADFORMAT;
  }
  return ICERR_OK;
}

// Unlike the query, this needs an output header, because the host decoder is opened for one fixed
// output format.
LRESULT DecompressBegin(Instance* inst, const BITMAPINFO* in, const BITMAPINFO* out) {
  if (DecompressQuery(in, out) != ICERR_OK || out == nullptr) {
    return ICERR_BADFORMAT;
  }
  PixelFormat format;
  bool flip;
  PictureFormatOf(&out->bmiHeader, format, flip);
  OpenRequest request;
  request.kind = CoderKind::Mpeg4Decoder;
  request.width = in->bmiHeader.biWidth;
  request.height = AbsHeight(&in->bmiHeader);
  request.format = format;
  if (!inst->decoder.Open(request)) {
    // With the flag cleared, the next frame tries to begin again and does not use a decoder that
    // failed to open.
    inst->decoding = false;
    return ICERR_INTERNAL;
  }
  inst->decode_out = out->bmiHeader;
  inst->decoding = true;
  return ICERR_OK;
}

LRESULT Decompress(Instance* inst, const ICDECOMPRESS* icd) {
  if (icd == nullptr || icd->lpbiInput == nullptr || icd->lpInput == nullptr || icd->lpbiOutput == nullptr ||
      icd->lpOutput == nullptr) {
    return ICERR_BADPARAM;
  }
  const BITMAPINFOHEADER* in = icd->lpbiInput;
  const BITMAPINFOHEADER* out = icd->lpbiOutput;
  // Covers callers that skip the begin message or change the output in mid-stream. The whole
  // header is compared byte by byte, so a difference in any field, even biSizeImage, reopens the
  // decoder.
  if (!inst->decoding || std::memcmp(&inst->decode_out, out, sizeof *out) != 0) {
    const LRESULT begun =
        DecompressBegin(inst, reinterpret_cast<const BITMAPINFO*>(in), reinterpret_cast<const BITMAPINFO*>(out));
    if (begun != ICERR_OK) {
      return begun;
    }
  }
  // For compressed input biSizeImage is the length of the frame data, and it decides how many
  // bytes are read from the caller.
  if (in->biSizeImage == 0 || in->biSizeImage > outside::kMaxPayload - 16) {
    return ICERR_BADSIZE;
  }
  PixelFormat format;
  bool flip;
  // The result needs no check: this header either equals one already accepted or has just passed
  // the begin above.
  PictureFormatOf(out, format, flip);
  FrameRequest request;
  request.flags = flip ? outside::kFlipRows : 0;
  const uint8_t* data = static_cast<const uint8_t*>(icd->lpInput);
  request.data.assign(data, data + in->biSizeImage);
  Reply reply;
  if (!inst->decoder.Code(request, reply)) {
    // After a failed exchange with the host, the next frame starts with a new begin.
    inst->decoding = false;
    return ICERR_INTERNAL;
  }
  if (reply.status == HostStatus::TooLarge) {
    return ICERR_BADIMAGESIZE;
  }
  if (reply.status == HostStatus::NoOutput) {
    return ICERR_OK;  // nothing to show for this frame (a header alone)
  }
  if (reply.status != HostStatus::Ok) {
    return ICERR_ERROR;
  }
  const LONG height = AbsHeight(out);
  // The coded picture must have exactly the output's size; a smaller one is refused too, as the
  // loop below fills every row.
  if (reply.width != out->biWidth || reply.height != height) {
    return ICERR_BADIMAGESIZE;
  }
  const size_t packed_row = size_t(out->biWidth) * (out->biBitCount / 8);
  const size_t row = RowBytes(out);
  if (reply.Size() != packed_row * size_t(height)) {
    return ICERR_INTERNAL;
  }
  uint8_t* dst = static_cast<uint8_t*>(icd->lpOutput);
  for (LONG y = 0; y < height; ++y) {
    // The source advances by the unpadded row and the target by the padded one, 1050 against 1052
    // bytes for 350 pixels of 24 bits. The padding bytes in the caller's buffer are left as they
    // were.
    outside::CopyBytes(dst + size_t(y) * row, reply.Bytes() + size_t(y) * packed_row, packed_row);
  }
  return ICERR_OK;
}

// A quantiser of 2..31 in the codec state overrides the quality given with the frames.
int QuantiserFor(const Instance* inst, DWORD quality) {
  if (inst->state.quantiser >= 2 && inst->state.quantiser <= 31) {
    return inst->state.quantiser;
  }
  // DWORD(-1) is how callers ask for the default quality; values above the 10000 scale are treated
  // the same way.
  if (quality == DWORD(-1) || quality > 10000) {
    quality = 7500;
  }
  // Maps quality 0..10000 onto quantiser 31..2, so better quality means a smaller number. The
  // default 7500 gives 7500 * 29 / 10000 = 21 after truncation, hence 31 - 21 = 10.
  const int q = 31 - int(quality) * 29 / 10000;
  return q < 2 ? 2 : q;
}

// The input must have even sides, which decompression does not ask for. A null output leaves only
// the input to be judged.
LRESULT CompressQuery(const BITMAPINFO* in, const BITMAPINFO* out) {
  PixelFormat format;
  bool flip;
  if (in == nullptr || !PictureFormatOf(&in->bmiHeader, format, flip) || !SizeOk(&in->bmiHeader) ||
      in->bmiHeader.biWidth % 2 || AbsHeight(&in->bmiHeader) % 2) {
    return ICERR_BADFORMAT;
  }
  if (out != nullptr && (!IsMpeg4(out->bmiHeader.biCompression) || out->bmiHeader.biWidth != in->bmiHeader.biWidth ||
                         AbsHeight(&out->bmiHeader) != AbsHeight(&in->bmiHeader))) {
    return ICERR_BADFORMAT;
  }
  return ICERR_OK;
}

// Called without an output header, it returns the bytes the caller must provide for one; otherwise
// it fills that header.
LRESULT CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) {
  if (out == nullptr) {
    return sizeof(BITMAPINFOHEADER);
  }
  if (CompressQuery(in, nullptr) != ICERR_OK) {
    return ICERR_BADFORMAT;
  }
  BITMAPINFOHEADER& h = out->bmiHeader;
  std::memset(&h, 0, sizeof h);
  h.biSize = sizeof h;
  h.biWidth = in->bmiHeader.biWidth;
  // The compressed format has no row order, so the height is stored as positive.
  h.biHeight = AbsHeight(&in->bmiHeader);
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = kXvid;
  // An upper bound of three bytes a pixel, the same that ICM_COMPRESS_GET_SIZE reports and
  // Compress enforces.
  h.biSizeImage = DWORD(h.biWidth) * DWORD(h.biHeight) * 3;
  return ICERR_OK;
}

// Fixes the quantiser and key interval for the host encoder until the next begin. The output
// header may be null.
LRESULT CompressBegin(Instance* inst, const BITMAPINFO* in, const BITMAPINFO* out, DWORD quality) {
  if (CompressQuery(in, out) != ICERR_OK) {
    return ICERR_BADFORMAT;
  }
  PixelFormat format;
  bool flip;
  PictureFormatOf(&in->bmiHeader, format, flip);
  OpenRequest request;
  request.kind = CoderKind::Mpeg4Encoder;
  request.width = in->bmiHeader.biWidth;
  request.height = AbsHeight(&in->bmiHeader);
  request.format = format;
  request.quality = QuantiserFor(inst, quality);
  request.key_interval = inst->state.key_interval > 0 ? inst->state.key_interval : 10;
  if (!inst->encoder.Open(request)) {
    inst->encoding = false;
    return ICERR_INTERNAL;
  }
  // Saved only after a successful open, so Compress can tell whether the running encoder fits the
  // next picture.
  inst->encode_in = in->bmiHeader;
  inst->encoding = true;
  return ICERR_OK;
}

LRESULT Compress(Instance* inst, ICCOMPRESS* icc) {
  if (icc == nullptr || icc->lpbiInput == nullptr || icc->lpInput == nullptr || icc->lpbiOutput == nullptr ||
      icc->lpOutput == nullptr) {
    return ICERR_BADPARAM;
  }
  const BITMAPINFOHEADER* in = icc->lpbiInput;
  // A missing begin or a changed input header opens the encoder now, using this frame's quality.
  // While the header stays equal, the quality of later frames has no effect.
  if (!inst->encoding || std::memcmp(&inst->encode_in, in, sizeof *in) != 0) {
    const LRESULT begun = CompressBegin(inst, reinterpret_cast<const BITMAPINFO*>(in),
                                        reinterpret_cast<const BITMAPINFO*>(icc->lpbiOutput), icc->dwQuality);
    if (begun != ICERR_OK) {
      return begun;
    }
  }
  PixelFormat format;
  bool flip;
  PictureFormatOf(in, format, flip);
  const LONG height = AbsHeight(in);
  const size_t packed_row = size_t(in->biWidth) * (in->biBitCount / 8);
  const size_t row = RowBytes(in);
  FrameRequest request;
  request.flags = flip ? outside::kFlipRows : 0;
  // A key frame is due when the caller asks, when there has been none yet, or when the interval
  // has passed: with the last at 20 and an interval of 10, frame 30 is due.
  const bool key_due = (icc->dwFlags & ICCOMPRESS_KEYFRAME) || inst->last_key < 0 ||
                       icc->lFrameNum - inst->last_key >= inst->state.key_interval;
  if (key_due) {
    request.flags |= outside::kForceKeyFrame;
  }
  request.data.resize(packed_row * size_t(height));
  const uint8_t* src = static_cast<const uint8_t*>(icc->lpInput);
  for (LONG y = 0; y < height; ++y) {
    // Drops the row padding, since the host expects rows without gaps.
    std::memcpy(request.data.data() + size_t(y) * packed_row, src + size_t(y) * row, packed_row);
  }
  Reply reply;
  if (!inst->encoder.Code(request, reply)) {
    inst->encoding = false;
    return ICERR_INTERNAL;
  }
  if (reply.status != HostStatus::Ok && reply.status != HostStatus::NoOutput) {
    return ICERR_ERROR;
  }
  // The same bound that ICM_COMPRESS_GET_SIZE gives to callers, 304128 bytes for 352 x 288. A
  // longer result is refused before anything is written.
  const size_t capacity = size_t(in->biWidth) * size_t(height) * 3;
  if (reply.data.size() > capacity) {
    return ICERR_BADSIZE;
  }
  std::memcpy(icc->lpOutput, reply.data.data(), reply.data.size());
  // The caller learns the coded length from the output header.
  icc->lpbiOutput->biSizeImage = DWORD(reply.data.size());
  const bool key = (reply.flags & outside::kForceKeyFrame) != 0;
  // Uses the host's answer, so a key frame that was not requested also restarts the interval.
  if (key) {
    inst->last_key = icc->lFrameNum;
  }
  if (icc->lpdwFlags != nullptr) {
    *icc->lpdwFlags = key ? AVIIF_KEYFRAME : 0;
  }
  if (icc->lpckid != nullptr) {
    *icc->lpckid = 0;
  }
  return ICERR_OK;
}

// A missing or too small record gives 0 and is not written; otherwise the number of bytes filled
// is returned.
LRESULT GetInfo(ICINFO* info, DWORD size) {
  if (info == nullptr || size < sizeof(ICINFO)) {
    return 0;
  }
  std::memset(info, 0, sizeof *info);
  info->dwSize = sizeof *info;
  info->fccType = ICTYPE_VIDEO;
  info->fccHandler = mmioFOURCC('x', 'v', 'i', 'd');
  // States that quality can be set, that frames may depend on earlier ones, and that the caller
  // need not supply the previous picture when compressing.
  info->dwFlags = VIDCF_QUALITY | VIDCF_TEMPORAL | VIDCF_FASTTEMPORALC;
  info->dwVersion = 1;
  info->dwVersionICM = ICVERSION;
  lstrcpyW(info->szName, L"XviD");
  lstrcpyW(info->szDescription, L"MPEG-4 Part 2 codec (codec host)");
  return sizeof(ICINFO);
}

}  // namespace

// Handles messages in two stages: the first switch serves those that arrive without an open
// instance, the second those that need one. The id is the pointer returned by DRV_OPEN and must
// not be used after DRV_CLOSE.
extern "C" __declspec(dllexport) LRESULT WINAPI
    DriverProc(DWORD_PTR id, HDRVR driver, UINT message, LPARAM p1, LPARAM p2) {
  Instance* inst = reinterpret_cast<Instance*>(id);
  switch (message) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
      return 1;
    case DRV_OPEN: {
      ICOPEN* open = reinterpret_cast<ICOPEN*>(p2);
      // The open record may be null, and an instance is still created; only a record for another
      // kind of codec is turned away.
      if (open != nullptr && open->fccType != ICTYPE_VIDEO) {
        return 0;
      }
      Instance* created = new (std::nothrow) Instance;
      if (open != nullptr) {
        open->dwError = created != nullptr ? ICERR_OK : ICERR_MEMORY;
      }
      // A failed allocation returns 0, which means the open failed; any other value comes back as
      // the id.
      return reinterpret_cast<LRESULT>(created);
    }
    case DRV_CLOSE:
      // Also destroys both host connections, as they are members. A null id does no harm, since
      // deleting null does nothing.
      delete inst;
      return 1;
    case DRV_QUERYCONFIGURE:
      return 0;
    case DRV_CONFIGURE:
      return DRVCNF_CANCEL;
  }
  // Codec messages lie above DRV_USER; system messages below it go to the default handler even
  // without an instance.
  if (message < DRV_USER) {
    return DefDriverProc(id, driver, message, p1, p2);
  }
  if (inst == nullptr) {
    return ICERR_BADHANDLE;
  }
  switch (message) {
    case ICM_GETINFO:
      return GetInfo(reinterpret_cast<ICINFO*>(p1), DWORD(p2));
    case ICM_ABOUT:
    case ICM_CONFIGURE:
      return ICERR_UNSUPPORTED;
    case ICM_GETSTATE:
      // A null pointer asks only for the size of the state block.
      if (p1 == 0) {
        return sizeof(CodecState);
      }
      if (DWORD(p2) < sizeof(CodecState)) {
        return ICERR_BADSIZE;
      }
      std::memcpy(reinterpret_cast<void*>(p1), &inst->state, sizeof(CodecState));
      return sizeof(CodecState);
    // A new key interval counts from the next compressed frame, while a new quantiser waits until
    // the encoder is next opened.
    case ICM_SETSTATE: {
      // A null pointer restores the defaults: quantiser from quality and a key interval of 10.
      if (p1 == 0) {
        inst->state = CodecState{{'X', 'V', 'S', '1'}, 0, 10, 0};
        return 0;
      }
      CodecState state;
      if (DWORD(p2) < sizeof state) {
        return 0;
      }
      std::memcpy(&state, reinterpret_cast<const void*>(p1), sizeof state);
      if (std::memcmp(state.magic, "XVS1", 4) == 0) {  // a zeroed block keeps the defaults
        inst->state = state;
      }
      return sizeof state;
    }
    case ICM_GETDEFAULTQUALITY:
    case ICM_GETQUALITY:
      if (p1 != 0) {
        *reinterpret_cast<DWORD*>(p1) = 7500;
      }
      return ICERR_OK;
    case ICM_SETQUALITY:
      return ICERR_OK;
    case ICM_GETDEFAULTKEYFRAMERATE:
      if (p1 != 0) {
        *reinterpret_cast<DWORD*>(p1) = DWORD(inst->state.key_interval);
      }
      return ICERR_OK;
    case ICM_DECOMPRESS_QUERY:
      return DecompressQuery(reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<const BITMAPINFO*>(p2));
    case ICM_DECOMPRESS_GET_FORMAT: {
      const BITMAPINFO* in = reinterpret_cast<const BITMAPINFO*>(p1);
      BITMAPINFO* out = reinterpret_cast<BITMAPINFO*>(p2);
      // Without an output header the answer is the size the caller must allocate for one.
      if (out == nullptr) {
        return sizeof(BITMAPINFOHEADER);
      }
      if (DecompressQuery(in, nullptr) != ICERR_OK) {
        return ICERR_BADFORMAT;
      }
      // The copy brings over the width and the remaining fields; those that describe the
      // compressed data are then overwritten to suggest 24-bit RGB.
      out->bmiHeader = in->bmiHeader;
      out->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      out->bmiHeader.biBitCount = 24;
      out->bmiHeader.biCompression = BI_RGB;
      // A positive height proposes a bottom-up picture, so Decompress will request flipped rows
      // for it.
      out->bmiHeader.biHeight = AbsHeight(&in->bmiHeader);
      // Computed last because it depends on the format fields set above: 350 x 288 gives 1052 *
      // 288 = 302976 bytes.
      out->bmiHeader.biSizeImage = DWORD(RowBytes(&out->bmiHeader) * out->bmiHeader.biHeight);
      return ICERR_OK;
    }
    case ICM_DECOMPRESS_BEGIN:
      return DecompressBegin(inst, reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<const BITMAPINFO*>(p2));
    case ICM_DECOMPRESS:
      return Decompress(inst, reinterpret_cast<const ICDECOMPRESS*>(p1));
    case ICM_DECOMPRESS_END:
      // Only the decoder is closed; a running compression on the same instance goes on.
      inst->decoder.Close();
      inst->decoding = false;
      return ICERR_OK;
    case ICM_COMPRESS_QUERY:
      return CompressQuery(reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<const BITMAPINFO*>(p2));
    case ICM_COMPRESS_GET_FORMAT:
      return CompressGetFormat(reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<BITMAPINFO*>(p2));
    case ICM_COMPRESS_GET_SIZE: {
      const BITMAPINFO* in = reinterpret_cast<const BITMAPINFO*>(p1);
      return in != nullptr ? LRESULT(in->bmiHeader.biWidth) * AbsHeight(&in->bmiHeader) * 3 : 0;
    }
    case ICM_COMPRESS_FRAMES_INFO:
      return ICERR_OK;
    case ICM_COMPRESS_BEGIN:
      // This message carries no quality, so the default is used: quantiser 10, unless the codec
      // state sets one.
      return CompressBegin(inst, reinterpret_cast<const BITMAPINFO*>(p1), reinterpret_cast<const BITMAPINFO*>(p2),
                           DWORD(-1));
    case ICM_COMPRESS:
      return Compress(inst, reinterpret_cast<ICCOMPRESS*>(p1));
    case ICM_COMPRESS_END:
      inst->encoder.Close();
      inst->encoding = false;
      // Makes the first frame of the next compression a key frame, whatever its number.
      inst->last_key = -1;
      return ICERR_OK;
    default:
      return ICERR_UNSUPPORTED;
  }
}
