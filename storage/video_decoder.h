// MPEG-4 ('XVID') decoding through the Video for Windows decompressor
// interface, to YUY2 pictures (Windows build only).
#pragma once
#include <windows.h>
#include <vfw.h>

#include <cstddef>

namespace storage {

class CVideoDecoder {
 public:
  // Largest picture the callers' buffers hold: 720 x 576 YUY2.
  static constexpr size_t kDefaultOutputCapacity = 720 * 576 * 2;

  // `outputCapacity`: bytes of every output buffer given to Decode.
  explicit CVideoDecoder(size_t outputCapacity = kDefaultOutputCapacity);
  virtual ~CVideoDecoder();
  CVideoDecoder(const CVideoDecoder&) = delete;
  CVideoDecoder& operator=(const CVideoDecoder&) = delete;

  // The input header the callers use: 'XVID', 24 bits, 1 plane, image size
  // width x height x imageSizeFactor, all other fields 0.
  static BITMAPINFOHEADER XvidInputHeader(int width, int height, int imageSizeFactor = 2);

  // Locates a codec that decompresses `input` to `outputFourcc` and begins
  // decompression. TRUE when the codec accepted.
  BOOL Open(DWORD handler, const BITMAPINFOHEADER& input, DWORD outputFourcc);

  // Decodes one frame of `inputSize` bytes into `output`. A new width or
  // height reopens the codec for that size. FALSE, with a diagnostic on
  // standard output, when the frame is empty, the codec fails or the picture
  // (width x height x bitsPerPixel / 8) would not fit the output capacity.
  BOOL Decode(const void* input, void* output, int width, int height, int bitsPerPixel, DWORD inputSize);

  void Close();
  bool IsOpen() const { return hic_ != nullptr; }

 private:
  BOOL Reopen();

  HIC hic_ = nullptr;
  BITMAPINFOHEADER input_{};
  BITMAPINFOHEADER output_{};
  DWORD handler_ = 0;
  size_t output_capacity_;
};

}  // namespace storage
