/*
 * Decodes frames through a Video for Windows codec whose handle it owns. Open stores the handler
 * and both formats and passes on to Reopen, which locates the codec and begins decompression from
 * those stored values. Decode checks the request against the output capacity first, so a refused
 * record leaves the codec and stored sizes as they were, and goes through Reopen when the picture
 * size changes.
 */
#include "storage/video_decoder.h"

#include <cstdio>

namespace storage {

namespace {

const char* DiagnosticFor(DWORD result) {
  // The ICERR codes are negative, so the unsigned result is cast back to match the case labels.
  switch (static_cast<LONG>(result)) {
    case ICERR_GOTOKEYFRAME:
      return " ICERR_GOTOKEYFRAME ";
    case ICERR_BADIMAGESIZE:
      return " ICERR_BADIMAGESIZE ";
    case ICERR_BADBITDEPTH:
      return " ICERR_BADBITDEPTH ";
    case ICERR_ABORT:
      return "  ICERR_ABORT";
    case ICERR_BADHANDLE:
      return " ICERR_BADHANDLE  ";
    case ICERR_BADSIZE:
      return " ICERR_BADSIZE ";
    case ICERR_BADPARAM:
      return "ICERR_BADPARAM  ";
    case ICERR_BADFLAGS:
      return " ICERR_BADFLAGS   ";
    case ICERR_INTERNAL:
      return " ICERR_INTERNAL ";
    case ICERR_BADFORMAT:
      return "ICERR_BADFORMAT  ";
    case ICERR_UNSUPPORTED:
      return "ICERR_UNSUPPORTED";
    default:
      return "Video decompression error: frame ";
  }
}

}  // namespace

CVideoDecoder::CVideoDecoder(size_t outputCapacity) : output_capacity_(outputCapacity) {}

CVideoDecoder::~CVideoDecoder() { Close(); }

BITMAPINFOHEADER CVideoDecoder::XvidInputHeader(int width, int height, int imageSizeFactor) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = mmioFOURCC('X', 'V', 'I', 'D');
  h.biSizeImage = DWORD(width) * DWORD(height) * DWORD(imageSizeFactor);
  return h;
}

BOOL CVideoDecoder::Open(DWORD handler, const BITMAPINFOHEADER& input, DWORD outputFourcc) {
  Close();
  handler_ = handler;
  input_ = input;
  output_ = input;
  // YUY2 has 16 bits a pixel; every other output code is taken as 32.
  output_.biBitCount = outputFourcc == mmioFOURCC('Y', 'U', 'Y', '2') ? 16 : 32;
  output_.biCompression = outputFourcc;
  return Reopen();
}

BOOL CVideoDecoder::Reopen() {
  Close();
  hic_ = ICLocate(ICTYPE_VIDEO, handler_, &input_, &output_, ICMODE_DECOMPRESS);
  if (hic_ == nullptr) {
    return FALSE;
  }
  const LRESULT begun = ICSendMessage(hic_, ICM_DECOMPRESS_BEGIN, reinterpret_cast<DWORD_PTR>(&input_),
                                      reinterpret_cast<DWORD_PTR>(&output_));
  return begun == ICERR_OK;
}

BOOL CVideoDecoder::Decode(const void* input, void* output, int width, int height, int bitsPerPixel, DWORD inputSize) {
  // The output buffers have a fixed capacity: a record naming a larger picture
  // must not make the codec write past it.
  const unsigned long long picture = width > 0 && height > 0 && bitsPerPixel > 0
                                         ? static_cast<unsigned long long>(width) * height * bitsPerPixel / 8
                                         : 0;
  // The size is computed in 64 bits, so large dimensions cannot wrap to a small value. A picture
  // equal to the capacity is accepted: 720 x 576 at 16 bits is 829,440 bytes, the default.
  if (input == nullptr || inputSize == 0 || output == nullptr || picture == 0 || picture > output_capacity_) {
    // -100 matches no case in DiagnosticFor, so the general message is printed.
    std::printf("%s", DiagnosticFor(DWORD(-100)));
    return FALSE;
  }
  if (width != input_.biWidth || height != input_.biHeight) {
    // Both headers must change before Reopen, which reads them.
    input_.biWidth = output_.biWidth = width;
    input_.biHeight = output_.biHeight = height;
    input_.biSizeImage = output_.biSizeImage = DWORD(picture);
    if (!Reopen()) {
      return FALSE;
    }
  }
  if (hic_ == nullptr) {
    return FALSE;
  }
  // The coded size differs per frame, so it goes into a copy and input_ keeps the value Reopen
  // uses.
  BITMAPINFOHEADER frame_header = input_;
  frame_header.biSizeImage = inputSize;
  const DWORD result = ICDecompress(hic_, 1, &frame_header, const_cast<void*>(input), &output_, output);
  if (result == ICERR_OK) {
    return TRUE;
  }
  std::printf("%s", DiagnosticFor(result));
  return FALSE;
}

// Clearing the handle makes a repeated call harmless, which Open followed by Reopen relies on.
void CVideoDecoder::Close() {
  if (hic_ != nullptr) {
    ICSendMessage(hic_, ICM_DECOMPRESS_END, 0, 0);
    ICClose(hic_);
    hic_ = nullptr;
  }
}

}  // namespace storage
