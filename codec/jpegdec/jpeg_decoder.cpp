/*
 * Runs one picture through two stages: BeginDecoding parses the headers, and also the scans when
 * coefficients are kept for the whole picture; ProduceRows then fills a newly allocated output
 * buffer. A failure in the first stage returns no picture, while one in the second keeps the
 * finished rows and reports its code with them. Working memory is released on each way out, but
 * the output buffer stays until a later picture replaces it or the decoder is destroyed.
 */
#include "codec/jpegdec/jpeg_decoder.h"

#include <cstdlib>

#include "codec/jpegdec/jpeg_errors.h"

using namespace jpegdec;

CJpegDecoder::CJpegDecoder() { ResetPicture(nullptr, 0); }

CJpegDecoder::~CJpegDecoder() {
  blocks_.FreeAll();
  std::free(output_);
}

const uint8_t* CJpegDecoder::Decode(const uint8_t* data, size_t size, int& width, int& height, int& error) {
  error = 0;
  try {
    BeginDecoding(data, size);
  } catch (const JpegFailure& failure) {
    blocks_.FreeAll();
    error = failure.code;
    return nullptr;
  }
  width = width_;
  height = height_;

  std::free(output_);
  const size_t rowBytes = static_cast<size_t>(width_) * 2;
  output_ = static_cast<uint8_t*>(std::malloc(rowBytes * height_));
  if (!output_) {
    blocks_.FreeAll();
    error = kErrOutOfMemory;
    return nullptr;
  }

  int rowsDone = 0;
  try {
    ProduceRows(rowsDone);
  } catch (const JpegFailure& failure) {
    error = failure.code;
  }
  // An error met while making rows takes precedence over one noted earlier in the scans.
  if (error == 0) error = pendingError_;
  // Rows that no data reached are black rather than left as allocated.
  for (int y = rowsDone; y < height_; ++y) {
    uint8_t* row = output_ + rowBytes * y;
    for (size_t i = 0; i < rowBytes; i += 2) {
      // Luma 16 with chroma 128 is black in video range; YUY2 alternates luma and chroma bytes.
      row[i] = 16;
      row[i + 1] = 128;
    }
  }
  blocks_.FreeAll();
  return output_;
}
