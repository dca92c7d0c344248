// Header stage: start of image, marker segments, frame and scan headers,
// tables, component layout and scan set-up.
#include <cstring>

#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/jpeg_errors.h"
#include "codec/jpegdec/jpeg_idct.h"
#include "codec/jpegdec/jpeg_zigzag.h"

using namespace jpegdec;

namespace {

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

void CJpegDecoder::ResetPicture(const uint8_t* data, size_t size) {
  m_blocks.FreeAll();
  m_pos = data;
  m_end = data ? data + size : data;
  m_pastEndToggle = false;
  std::memset(m_quantDefined, 0, sizeof m_quantDefined);
  for (int i = 0; i < 8; ++i) {
    m_huffman[i].defined = false;
    m_decodeTableStale[i] = true;
  }
  m_restartInterval = 0;
  m_width = m_height = 0;
  m_progressive = false;
  m_componentCount = 0;
  for (FrameComponent& c : m_components) c = FrameComponent();
  m_hMax = m_vMax = 1;
  m_mcusPerRow = m_mcuRows = 0;
  m_useArrays = false;
  m_pendingError = 0;
  m_scanCount = 0;
  m_ss = 0;
  m_se = 63;
  m_ah = m_al = 0;
  m_streamMcuRow = 0;
  m_rowCoefficients = nullptr;
  m_rowLast = nullptr;
  ResetBitReader();
}

uint8_t CJpegDecoder::ReadByte() {
  if (m_pos < m_end) return *m_pos++;
  // Past the end the input reads as an endless end-of-image marker.
  const uint8_t b = m_pastEndToggle ? 0xD9 : 0xFF;
  m_pastEndToggle = !m_pastEndToggle;
  return b;
}

int CJpegDecoder::Read16() {
  const int high = ReadByte();
  return (high << 8) | ReadByte();
}

void CJpegDecoder::FindStartOfImage() {
  uint8_t previous = ReadByte();
  uint8_t current = ReadByte();
  if (previous == 0xFF && current == 0xD8) return;
  for (int i = 0; i < 511; ++i) {
    previous = current;
    current = ReadByte();
    if (previous == 0xFF && current == 0xD8) {
      // Found after skipped bytes: a marker must follow at once.
      const bool markerNext = m_pos < m_end ? *m_pos == 0xFF : !m_pastEndToggle;
      if (!markerNext) Fail(kErrNoStart);
      return;
    }
  }
  Fail(kErrNoStart);
}

int CJpegDecoder::NextMarker() {
  for (;;) {
    if (ReadByte() != 0xFF) continue;
    int code = ReadByte();
    while (code == 0xFF) code = ReadByte();
    switch (code) {
      case 0x00:
        continue;
      case 0x01:
      case 0xC8:
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
        Fail(kErrMarkerSequence);
      case 0xC4:
        ReadHuffmanTables();
        continue;
      case 0xCC:
        Fail(kErrArithmetic);
      case 0xDB:
        ReadQuantTables();
        continue;
      case 0xDD:
        ReadRestartInterval();
        continue;
      case 0xC0:
      case 0xC1:
      case 0xC2:
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCA:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
      case 0xD8:
      case 0xD9:
      case 0xDA:
        return code;
      default:
        SkipSegment();
        continue;
    }
  }
}

void CJpegDecoder::SkipSegment() {
  const int length = Read16();
  if (length < 2) Fail(kErrSegmentLength);
  const size_t skip = static_cast<size_t>(length - 2);
  const size_t available = static_cast<size_t>(m_end - m_pos);
  if (skip <= available) {
    m_pos += skip;
  } else {
    for (size_t i = 0; i < skip; ++i) ReadByte();
  }
}

void CJpegDecoder::ReadRestartInterval() {
  if (Read16() != 4) Fail(kErrRestartLength);
  m_restartInterval = Read16();
}

void CJpegDecoder::ReadHuffmanTables() {
  const int length = Read16();
  if (length < 2) Fail(kErrHuffmanLength);
  int remaining = length - 2;
  while (remaining > 0) {
    const int classAndIndex = ReadByte();
    --remaining;
    const int index = classAndIndex & 15;
    if (index >= 4) Fail(kErrHuffmanIndex);
    const int slot = index + ((classAndIndex & 0x10) ? 4 : 0);
    if (remaining < 16) Fail(kErrHuffmanLength);
    HuffmanTable& table = m_huffman[slot];
    int total = 0;
    table.counts[0] = 0;
    for (int length_ = 1; length_ <= 16; ++length_) {
      table.counts[length_] = ReadByte();
      total += table.counts[length_];
    }
    remaining -= 16;
    if (total >= 256) Fail(kErrHuffmanCounts);
    if (total > remaining) Fail(kErrHuffmanLength);
    for (int i = 0; i < total; ++i) table.symbols[i] = ReadByte();
    remaining -= total;
    // More codes than their lengths can hold would overrun the decode table.
    if (!HuffmanCountsFit(table.counts)) Fail(kErrHuffmanCounts);
    table.defined = true;
    m_decodeTableStale[slot] = true;
  }
}

void CJpegDecoder::ReadQuantTables() {
  const int length = Read16();
  if (length < 2) Fail(kErrQuantLength);
  int remaining = length - 2;
  while (remaining > 0) {
    const int precisionAndIndex = ReadByte();
    --remaining;
    const int index = precisionAndIndex & 15;
    if (index >= 4) Fail(kErrQuantIndex);
    const bool sixteenBit = (precisionAndIndex >> 4) != 0;
    const int need = sixteenBit ? 128 : 64;
    if (need > remaining) Fail(kErrQuantOverrun);
    for (int k = 0; k < 64; ++k) {
      const uint32_t q = sixteenBit ? static_cast<uint32_t>(Read16()) : ReadByte();
      const int n = kZigzagToNatural[k];
      m_quant[index][n] = PrescaleQuantiser(q, n);
    }
    remaining -= need;
    m_quantDefined[index] = true;
  }
}

void CJpegDecoder::ReadFrameHeader() {
  const int length = Read16();
  if (ReadByte() != 8) Fail(kErrPrecision);
  m_height = Read16();
  if (m_height == 0 || m_height > kLimit || m_height > m_maxHeight) Fail(kErrHeight);
  m_width = Read16();
  if (m_width == 0 || m_width > kLimit || m_width > m_maxWidth) Fail(kErrWidth);
  m_componentCount = ReadByte();
  if (m_componentCount >= 5) Fail(kErrComponentCount);
  if (length != 8 + 3 * m_componentCount) Fail(kErrFrameLength);
  for (int i = 0; i < m_componentCount; ++i) {
    FrameComponent& c = m_components[i];
    c.id = ReadByte();
    const int sampling = ReadByte();
    c.h = sampling >> 4;
    c.v = sampling & 15;
    c.quantIndex = ReadByte();
  }
  CheckLayout();
}

void CJpegDecoder::CheckLayout() {
  if (m_componentCount == 1) {
    FrameComponent& grey = m_components[0];
    // Zero factors would divide by zero; any others mean full resolution.
    if (grey.h == 0 || grey.v == 0) Fail(kErrSampling);
    grey.h = grey.v = 1;
    m_mode = OutputMode::Grey;
  } else if (m_componentCount == 3) {
    for (int i = 1; i < 3; ++i)
      if (m_components[i].h != 1 || m_components[i].v != 1) Fail(kErrSampling);
    const int h = m_components[0].h, v = m_components[0].v;
    if (h == 1 && v == 1)
      m_mode = OutputMode::Yuv444;
    else if (h == 2 && v == 1)
      m_mode = OutputMode::Yuv422;
    else if (h == 1 && v == 2)
      m_mode = OutputMode::Yuv440;
    else if (h == 2 && v == 2)
      m_mode = OutputMode::Yuv420;
    else
      Fail(kErrSampling);
  } else {
    Fail(kErrComponentLayout);
  }
  m_hMax = m_components[0].h;
  m_vMax = m_components[0].v;
  m_mcusPerRow = CeilDiv(m_width, 8 * m_hMax);
  m_mcuRows = CeilDiv(m_height, 8 * m_vMax);
  int blocksPerMcuRow = 0;
  for (int i = 0; i < m_componentCount; ++i) {
    FrameComponent& c = m_components[i];
    c.blocksAcross = CeilDiv(CeilDiv(m_width * c.h, m_hMax), 8);
    c.blocksDown = CeilDiv(CeilDiv(m_height * c.v, m_vMax), 8);
    c.arrayBlocksAcross = m_mcusPerRow * c.h;
    c.arrayBlocksDown = m_mcuRows * c.v;
    blocksPerMcuRow += c.arrayBlocksAcross * c.v;
  }
  if (blocksPerMcuRow > 6144) Fail(kErrBlockPosition);
}

void CJpegDecoder::ReadScanHeader() {
  const int length = Read16();
  m_scanCount = ReadByte();
  if (m_scanCount < 1 || m_scanCount > 4 || length != 6 + 2 * m_scanCount) Fail(kErrScanLength);
  // A scan cannot hold more components than the frame.
  if (m_scanCount > m_componentCount) Fail(kErrScanLength);
  for (int i = 0; i < m_scanCount; ++i) {
    const int selector = ReadByte();
    int found = -1;
    for (int c = 0; c < m_componentCount; ++c) {
      if (m_components[c].id == selector) {
        found = c;
        break;
      }
    }
    if (found < 0) Fail(kErrScanSelector);
    // Each component at most once per scan.
    for (int j = 0; j < i; ++j)
      if (m_scan[j].frameIndex == found) Fail(kErrScanSelector);
    const int tables = ReadByte();
    m_scan[i].frameIndex = found;
    m_scan[i].dcSlot = tables >> 4;
    m_scan[i].acSlot = (tables & 15) + 4;
  }
  m_ss = ReadByte();
  m_se = ReadByte();
  const int approximation = ReadByte();
  m_ah = approximation >> 4;
  m_al = approximation & 15;
  if (!m_progressive) {
    m_ss = 0;
    m_se = 63;
  }
}

void CJpegDecoder::SetUpScan() {
  for (int i = 0; i < m_scanCount; ++i) {
    const ScanComponent& sc = m_scan[i];
    const FrameComponent& c = m_components[sc.frameIndex];
    if (c.quantIndex >= 4 || !m_quantDefined[c.quantIndex]) Fail(kErrQuantUndefined);
    if (m_ss == 0 && (sc.dcSlot >= 4 || !m_huffman[sc.dcSlot].defined)) Fail(kErrHuffmanUndefined);
    if (m_se > 0 && (sc.acSlot >= 8 || !m_huffman[sc.acSlot].defined)) Fail(kErrHuffmanUndefined);
  }
  for (int slot = 0; slot < 8; ++slot) {
    if (m_huffman[slot].defined && m_decodeTableStale[slot]) {
      m_decodeTables[slot].Build(m_huffman[slot]);
      m_decodeTableStale[slot] = false;
    }
  }
  for (FrameComponent& c : m_components) c.predictor = 0;
  m_restartsLeft = m_restartInterval;
  m_nextRestart = 0;
  m_eobRun = 0;
  ResetBitReader();
}

void CJpegDecoder::CheckProgressiveScan() const {
  if (m_se < m_ss || m_se > 63) Fail(kErrSpectral);
  if (m_ss == 0 && m_se != 0) Fail(kErrSpectral);
  if (m_ss > 0 && m_scanCount != 1) Fail(kErrSpectral);
  if (m_ah != 0 && m_al != m_ah - 1) Fail(kErrApproximation);
}

void CJpegDecoder::AllocateCoefficientArrays() {
  for (int i = 0; i < m_componentCount; ++i) {
    FrameComponent& c = m_components[i];
    const size_t blocks = static_cast<size_t>(c.arrayBlocksAcross) * c.arrayBlocksDown;
    c.coefficients = static_cast<int16_t*>(m_blocks.Allocate(blocks * 64 * sizeof(int16_t)));
  }
  m_useArrays = true;
}

void CJpegDecoder::PrepareRowBuffers() {
  size_t blocksPerMcu = 0;
  for (int i = 0; i < m_componentCount; ++i) {
    FrameComponent& c = m_components[i];
    c.planeStride = c.arrayBlocksAcross * 8;
    c.plane = static_cast<uint8_t*>(m_blocks.Allocate(static_cast<size_t>(c.planeStride) * c.v * 8));
    blocksPerMcu += static_cast<size_t>(c.h) * c.v;
  }
  const size_t groupBlocks = blocksPerMcu * kMcusPerGroup;
  m_rowCoefficients = static_cast<int16_t*>(m_blocks.Allocate(groupBlocks * 64 * sizeof(int16_t)));
  m_rowLast = static_cast<uint8_t*>(m_blocks.Allocate(groupBlocks));
}

void CJpegDecoder::BeginDecoding(const uint8_t* data, size_t size) {
  ResetPicture(data, size);
  FindStartOfImage();
  const int frameType = NextMarker();
  if (frameType == 0xC0 || frameType == 0xC1) {
    m_progressive = false;
  } else if (frameType == 0xC2) {
    m_progressive = true;
  } else if (frameType == 0xC9) {
    Fail(kErrArithmetic);
  } else {
    Fail(kErrFrameType);
  }
  ReadFrameHeader();
  PrepareRowBuffers();
  if (m_progressive) {
    AllocateCoefficientArrays();
    DecodeProgressiveScans();
    return;
  }
  if (NextMarker() != 0xDA) Fail(kErrMarkerSequence);
  ReadScanHeader();
  SetUpScan();
  if (m_scanCount != m_componentCount) {
    AllocateCoefficientArrays();
    DecodeSequentialScansIntoArrays();
  }
}

void CJpegDecoder::DecodeProgressiveScans() {
  for (;;) {
    const int code = NextMarker();
    if (code == 0xD9) break;
    if (code != 0xDA) Fail(kErrMarkerSequence);
    ReadScanHeader();
    SetUpScan();
    CheckProgressiveScan();
    try {
      DecodeScanBlocks(true);
    } catch (const JpegFailure& failure) {
      // Damaged scan data: keep what the earlier scans gave.
      if (!IsEntropyDataError(failure.code)) throw;
      m_pendingError = failure.code;
      break;
    }
  }
}

void CJpegDecoder::DecodeSequentialScansIntoArrays() {
  // One scan per component (or a few per scan): the first scan is set up;
  // the others follow. An error ends the decoding of scans, and the picture
  // is made from the components decoded so far.
  try {
    for (;;) {
      DecodeScanBlocks(false);
      bool all = true;
      for (int i = 0; i < m_componentCount; ++i) all = all && m_components[i].decoded;
      if (all) return;
      if (NextMarker() != 0xDA) Fail(kErrMarkerSequence);
      ReadScanHeader();
      SetUpScan();
    }
  } catch (const JpegFailure& failure) {
    m_pendingError = failure.code;
  }
}
