// Rows: each row of MCUs is decoded (or transformed from the whole-picture
// coefficients) into per-component sample rows and packed into the YUY2
// output.
#include <algorithm>
#include <cstring>

#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/jpeg_idct.h"
#include "codec/jpegdec/jpeg_yuy2_rows.h"

using namespace jpegdec;

// rowsDone is a reference so that Decode still knows how many rows are finished when an exception
// leaves this loop. Rows must be made from top to bottom, because streaming carries bit reader and
// predictors over from one MCU row to the next.
void CJpegDecoder::ProduceRows(int& rowsDone) {
  for (int mcuRow = 0; mcuRow < mcuRows_ && rowsDone < height_; ++mcuRow) {
    if (useArrays_) {
      TransformMcuRowFromArrays(mcuRow);
    } else {
      DecodeMcuRowStreaming();
    }
    WriteRows(mcuRow, rowsDone);
  }
}

void CJpegDecoder::TransformMcuRowFromArrays(int mcuRow) {
  for (int i = 0; i < componentCount_; ++i) {
    FrameComponent& c = components_[i];
    // `decoded` is tested first because the quantiser index of a component without a scan has not
    // been checked. The fill value 128 is the sample level of an all-zero block: neutral for
    // chroma, mid-grey for luma.
    if (!c.decoded || c.quantIndex >= 4 || !quantDefined_[c.quantIndex]) {
      // A component that no scan reached: all coefficients zero.
      std::memset(c.plane, 128, static_cast<size_t>(c.planeStride) * c.v * 8);
      continue;
    }
    const int16_t* quant = quant_[c.quantIndex];
    for (int v = 0; v < c.v; ++v) {
      // With two luma block rows per MCU, MCU row 3 uses block rows 6 and 7 of the array and fills
      // plane rows 0 to 7 and 8 to 15.
      const int by = mcuRow * c.v + v;
      const int16_t* block = c.coefficients + static_cast<size_t>(by) * c.arrayBlocksAcross * 64;
      uint8_t* out = c.plane + static_cast<size_t>(v) * 8 * c.planeStride;
      for (int bx = 0; bx < c.arrayBlocksAcross; ++bx, block += 64, out += 8)
        IdctBlock(block, quant, out, c.planeStride);
    }
  }
}

// Expects the planes to hold this MCU row.
void CJpegDecoder::WriteRows(int mcuRow, int& rowsDone) {
  const int mcuHeight = 8 * vMax_;
  const int first = mcuRow * mcuHeight;
  // The last MCU row may reach below the picture: at height 50 with 16-row MCUs, row 3 starts at
  // 48 and writes only two rows.
  const int last = std::min(height_, first + mcuHeight);
  const FrameComponent& luma = components_[0];
  // In a grey picture these two have no plane, and the grey case below does not touch them.
  const FrameComponent& cb = components_[1];
  const FrameComponent& cr = components_[2];
  const size_t rowBytes = static_cast<size_t>(width_) * 2;
  for (int y = first; y < last; ++y) {
    const int local = y - first;
    uint8_t* out = output_ + rowBytes * y;
    const uint8_t* lumaRow = luma.plane + static_cast<size_t>(local) * luma.planeStride;
    // Chroma row: the same row, or every row twice where chroma has half the rows.
    const int chromaRow = (mode_ == OutputMode::Yuv420 || mode_ == OutputMode::Yuv440) ? local / 2 : local;
    switch (mode_) {
      case OutputMode::Grey:
        PackGreyRow(out, lumaRow, width_);
        break;
      // YUY2 has one chroma pair for two pixels, so planes with full-width chroma need a different
      // packer from those already at half width.
      case OutputMode::Yuv444:
      case OutputMode::Yuv440:
        PackFullChromaRow(out, lumaRow, cb.plane + static_cast<size_t>(chromaRow) * cb.planeStride,
                          cr.plane + static_cast<size_t>(chromaRow) * cr.planeStride, width_);
        break;
      case OutputMode::Yuv422:
      case OutputMode::Yuv420:
        PackHalfChromaRow(out, lumaRow, cb.plane + static_cast<size_t>(chromaRow) * cb.planeStride,
                          cr.plane + static_cast<size_t>(chromaRow) * cr.planeStride, width_);
        break;
    }
    // Updated after each row, so the count covers only rows that are completely written.
    rowsDone = y + 1;
  }
}
