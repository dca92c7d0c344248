#include "codec/jpegdec/jpeg_decoder.h"

#include <cstdlib>

#include "codec/jpegdec/jpeg_errors.h"

using namespace jpegdec;

namespace {
int ClampLimit(int requested, int fallback) {
  if (requested <= 0) return fallback;
  return requested < CJpegDecoder::kLimit ? requested : CJpegDecoder::kLimit;
}
}  // namespace

CJpegDecoder::CJpegDecoder(int maxWidth, int maxHeight)
    : m_maxWidth(ClampLimit(maxWidth, kDefaultMaxWidth)), m_maxHeight(ClampLimit(maxHeight, kDefaultMaxHeight)) {
  ResetPicture(nullptr, 0);
}

CJpegDecoder::~CJpegDecoder() {
  m_blocks.FreeAll();
  std::free(m_output);
}

const uint8_t* CJpegDecoder::Decode(const uint8_t* data, size_t size, int& width, int& height, int& error) {
  error = 0;
  try {
    BeginDecoding(data, size);
  } catch (const JpegFailure& failure) {
    m_blocks.FreeAll();
    error = failure.code;
    return nullptr;
  }
  width = m_width;
  height = m_height;

  std::free(m_output);
  const size_t rowBytes = static_cast<size_t>(m_width) * 2;
  m_output = static_cast<uint8_t*>(std::malloc(rowBytes * m_height));
  if (!m_output) {
    m_blocks.FreeAll();
    error = kErrOutOfMemory;
    return nullptr;
  }

  int rowsDone = 0;
  try {
    ProduceRows(rowsDone);
  } catch (const JpegFailure& failure) {
    error = failure.code;
  }
  if (error == 0) error = m_pendingError;
  // Rows that no data reached are black rather than left as allocated.
  for (int y = rowsDone; y < m_height; ++y) {
    uint8_t* row = m_output + rowBytes * y;
    for (size_t i = 0; i < rowBytes; i += 2) {
      row[i] = 16;
      row[i + 1] = 128;
    }
  }
  m_blocks.FreeAll();
  return m_output;
}
