// Rows: each row of MCUs is decoded (or transformed from the whole-picture
// coefficients) into per-component sample rows and packed into the YUY2
// output.
#include <algorithm>
#include <cstring>

#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/jpeg_idct.h"
#include "codec/jpegdec/jpeg_yuy2_rows.h"

using namespace jpegdec;

void CJpegDecoder::ProduceRows(int& rowsDone) {
  for (int mcuRow = 0; mcuRow < m_mcuRows && rowsDone < m_height; ++mcuRow) {
    if (m_useArrays) {
      TransformMcuRowFromArrays(mcuRow);
    } else {
      DecodeMcuRowStreaming();
    }
    WriteRows(mcuRow, rowsDone);
  }
}

void CJpegDecoder::TransformMcuRowFromArrays(int mcuRow) {
  for (int i = 0; i < m_componentCount; ++i) {
    FrameComponent& c = m_components[i];
    if (!c.decoded || c.quantIndex >= 4 || !m_quantDefined[c.quantIndex]) {
      // A component that no scan reached: all coefficients zero.
      std::memset(c.plane, 128, static_cast<size_t>(c.planeStride) * c.v * 8);
      continue;
    }
    const int16_t* quant = m_quant[c.quantIndex];
    for (int v = 0; v < c.v; ++v) {
      const int by = mcuRow * c.v + v;
      const int16_t* block = c.coefficients + static_cast<size_t>(by) * c.arrayBlocksAcross * 64;
      uint8_t* out = c.plane + static_cast<size_t>(v) * 8 * c.planeStride;
      for (int bx = 0; bx < c.arrayBlocksAcross; ++bx, block += 64, out += 8)
        IdctBlock(block, quant, out, c.planeStride);
    }
  }
}

void CJpegDecoder::WriteRows(int mcuRow, int& rowsDone) {
  const int mcuHeight = 8 * m_vMax;
  const int first = mcuRow * mcuHeight;
  const int last = std::min(m_height, first + mcuHeight);
  const FrameComponent& luma = m_components[0];
  const FrameComponent& cb = m_components[1];
  const FrameComponent& cr = m_components[2];
  const size_t rowBytes = static_cast<size_t>(m_width) * 2;
  for (int y = first; y < last; ++y) {
    const int local = y - first;
    uint8_t* out = m_output + rowBytes * y;
    const uint8_t* lumaRow = luma.plane + static_cast<size_t>(local) * luma.planeStride;
    // Chroma row: the same row, or every row twice where chroma has half the rows.
    const int chromaRow = (m_mode == OutputMode::Yuv420 || m_mode == OutputMode::Yuv440) ? local / 2 : local;
    switch (m_mode) {
      case OutputMode::Grey:
        PackGreyRow(out, lumaRow, m_width);
        break;
      case OutputMode::Yuv444:
      case OutputMode::Yuv440:
        PackFullChromaRow(out, lumaRow, cb.plane + static_cast<size_t>(chromaRow) * cb.planeStride,
                          cr.plane + static_cast<size_t>(chromaRow) * cr.planeStride, m_width);
        break;
      case OutputMode::Yuv422:
      case OutputMode::Yuv420:
        PackHalfChromaRow(out, lumaRow, cb.plane + static_cast<size_t>(chromaRow) * cb.planeStride,
                          cr.plane + static_cast<size_t>(chromaRow) * cr.planeStride, m_width);
        break;
    }
    rowsDone = y + 1;
  }
}
