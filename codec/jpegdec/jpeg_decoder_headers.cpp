// Header stage: start of image, marker segments, frame and scan headers,
// tables, component layout and scan set-up.
#include <cstring>

#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/jpeg_errors.h"
#include "codec/jpegdec/jpeg_idct.h"
#include "codec/jpegdec/jpeg_zigzag.h"

using namespace jpegdec;

namespace {

// Rounds up for a positive divisor: CeilDiv(17, 8) is 3.
int CeilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

// The constructor calls this with null data, which leaves pos_ equal to end_, so the input counts
// as empty. The coefficient, plane and row pointers refer to memory of blocks_, so they are
// cleared together with FreeAll. The quantiser values themselves stay, because quantDefined_
// decides whether they may be used.
void CJpegDecoder::ResetPicture(const uint8_t* data, size_t size) {
  blocks_.FreeAll();
  pos_ = data;
  end_ = data ? data + size : data;
  pastEndToggle_ = false;
  std::memset(quantDefined_, 0, sizeof quantDefined_);
  for (int i = 0; i < 8; ++i) {
    huffman_[i].defined = false;
    decodeTableStale_[i] = true;
  }
  restartInterval_ = 0;
  width_ = height_ = 0;
  progressive_ = false;
  componentCount_ = 0;
  for (FrameComponent& c : components_) c = FrameComponent();
  hMax_ = vMax_ = 1;
  mcusPerRow_ = mcuRows_ = 0;
  useArrays_ = false;
  pendingError_ = 0;
  scanCount_ = 0;
  ss_ = 0;
  se_ = 63;
  ah_ = al_ = 0;
  streamMcuRow_ = 0;
  rowCoefficients_ = nullptr;
  rowLast_ = nullptr;
  ResetBitReader();
}

// The toggle makes bytes past the end alternate 0xFF, 0xD9, 0xFF and so on. Loops that hunt for a
// marker therefore end on truncated input without a length check of their own.
uint8_t CJpegDecoder::ReadByte() {
  if (pos_ < end_) return *pos_++;
  // Past the end the input reads as an endless end-of-image marker.
  const uint8_t b = pastEndToggle_ ? 0xD9 : 0xFF;
  pastEndToggle_ = !pastEndToggle_;
  return b;
}

int CJpegDecoder::Read16() {
  const int high = ReadByte();
  return (high << 8) | ReadByte();
}

// Tests the first two bytes, then slides a two-byte window over at most 511 more. Junk before the
// picture is tolerated only within that distance.
void CJpegDecoder::FindStartOfImage() {
  uint8_t previous = ReadByte();
  uint8_t current = ReadByte();
  if (previous == 0xFF && current == 0xD8) return;
  for (int i = 0; i < 511; ++i) {
    previous = current;
    current = ReadByte();
    if (previous == 0xFF && current == 0xD8) {
      // Found after skipped bytes: a marker must follow at once.
      const bool markerNext = pos_ < end_ ? *pos_ == 0xFF : !pastEndToggle_;
      if (!markerNext) Fail(kErrNoStart);
      return;
    }
  }
  Fail(kErrNoStart);
}

// Handles table segments on the way and skips unknown ones, so callers see only frame, scan, start
// and end markers and decide which of them fit at that point. The continue statements inside the
// switch go on with the outer loop.
int CJpegDecoder::NextMarker() {
  for (;;) {
    if (ReadByte() != 0xFF) continue;
    // A marker may be preceded by several 0xFF fill bytes; the first other byte is its code.
    int code = ReadByte();
    while (code == 0xFF) code = ReadByte();
    switch (code) {
      case 0x00:
        // 0xFF 0x00 is a stuffed data byte left over from a scan, not a marker, so the search goes
        // on.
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
        // No break follows: the case relies on Fail throwing.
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

// The length counts its own two bytes, so 2 means an empty segment and anything less is invalid.
void CJpegDecoder::SkipSegment() {
  const int length = Read16();
  if (length < 2) Fail(kErrSegmentLength);
  const size_t skip = static_cast<size_t>(length - 2);
  const size_t available = static_cast<size_t>(end_ - pos_);
  if (skip <= available) {
    pos_ += skip;
  } else {
    // The segment claims more than is left. Reading byte by byte uses up the input and keeps the
    // toggle of ReadByte in step, so the next search meets the artificial end marker.
    for (size_t i = 0; i < skip; ++i) ReadByte();
  }
}

// The length is 4: two bytes for itself and two for the interval. An interval of 0 turns restarts
// off, see RestartIfDue.
void CJpegDecoder::ReadRestartInterval() {
  if (Read16() != 4) Fail(kErrRestartLength);
  restartInterval_ = Read16();
}

// One segment may carry several tables, and `remaining` tracks how much of it is left: each table
// takes 1 + 16 + total bytes. A later table for the same slot replaces the earlier one.
void CJpegDecoder::ReadHuffmanTables() {
  const int length = Read16();
  if (length < 2) Fail(kErrHuffmanLength);
  int remaining = length - 2;
  while (remaining > 0) {
    const int classAndIndex = ReadByte();
    --remaining;
    const int index = classAndIndex & 15;
    if (index >= 4) Fail(kErrHuffmanIndex);
    // Slots 0 to 3 hold DC tables and 4 to 7 AC tables. The byte 0x11 selects index 1 of the AC
    // class, so slot 5.
    const int slot = index + ((classAndIndex & 0x10) ? 4 : 0);
    if (remaining < 16) Fail(kErrHuffmanLength);
    HuffmanTable& table = huffman_[slot];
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
    // The decode table is built only when SetUpScan needs it, so a table that is redefined before
    // any scan costs nothing extra.
    decodeTableStale_[slot] = true;
  }
}

// Like the Huffman segment, this may hold several tables. Each needs 64 bytes, or 128 when the
// upper half of its first byte is not zero.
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
      // The file lists values in zig-zag order, but they are stored by natural position, the same
      // order in which the block decoders store coefficients. The scaling depends on that position
      // too, so the transform must get these values and not the raw ones.
      const int n = kZigzagToNatural[k];
      quant_[index][n] = PrescaleQuantiser(q, n);
    }
    remaining -= need;
    quantDefined_[index] = true;
  }
}

// Expects the frame marker to have been consumed already. The quantiser index is only stored here;
// SetUpScan checks it before a scan is decoded, since the table may still follow this header.
void CJpegDecoder::ReadFrameHeader() {
  const int length = Read16();
  if (ReadByte() != 8) Fail(kErrPrecision);
  height_ = Read16();
  if (height_ == 0 || height_ > kLimit) Fail(kErrHeight);
  width_ = Read16();
  if (width_ == 0 || width_ > kLimit) Fail(kErrWidth);
  componentCount_ = ReadByte();
  // Protects components_, which has four entries. Counts of 0, 2 and 4 pass here and are refused
  // by CheckLayout.
  if (componentCount_ >= 5) Fail(kErrComponentCount);
  // Eight fixed bytes plus three per component: a colour picture has length 17.
  if (length != 8 + 3 * componentCount_) Fail(kErrFrameLength);
  for (int i = 0; i < componentCount_; ++i) {
    FrameComponent& c = components_[i];
    c.id = ReadByte();
    const int sampling = ReadByte();
    c.h = sampling >> 4;
    c.v = sampling & 15;
    c.quantIndex = ReadByte();
  }
  CheckLayout();
}

// Chooses the output mode from the sampling factors and derives all block counts. Only grey, and
// three components with 1x1 chroma and luma factors of 1 or 2, get through; the row code depends
// on that.
void CJpegDecoder::CheckLayout() {
  if (componentCount_ == 1) {
    FrameComponent& grey = components_[0];
    // Zero factors would divide by zero; any others mean full resolution.
    if (grey.h == 0 || grey.v == 0) Fail(kErrSampling);
    // With a single component the MCU is one block whatever the factors say, so they are set to 1
    // to make the sizes below come out right.
    grey.h = grey.v = 1;
    mode_ = OutputMode::Grey;
  } else if (componentCount_ == 3) {
    for (int i = 1; i < 3; ++i)
      if (components_[i].h != 1 || components_[i].v != 1) Fail(kErrSampling);
    const int h = components_[0].h, v = components_[0].v;
    if (h == 1 && v == 1)
      mode_ = OutputMode::Yuv444;
    else if (h == 2 && v == 1)
      mode_ = OutputMode::Yuv422;
    else if (h == 1 && v == 2)
      mode_ = OutputMode::Yuv440;
    else if (h == 2 && v == 2)
      mode_ = OutputMode::Yuv420;
    else
      Fail(kErrSampling);
  } else {
    Fail(kErrComponentLayout);
  }
  // Chroma is known to be 1x1, so the first component's factors are the largest.
  hMax_ = components_[0].h;
  vMax_ = components_[0].v;
  mcusPerRow_ = CeilDiv(width_, 8 * hMax_);
  mcuRows_ = CeilDiv(height_, 8 * vMax_);
  int blocksPerMcuRow = 0;
  for (int i = 0; i < componentCount_; ++i) {
    FrameComponent& c = components_[i];
    // For 100x50 with 2x2 luma there are 7x4 MCUs. Luma needs 13x7 blocks but its array has 14x8;
    // chroma covers 50x25 samples and needs 7x4 in both. Scans of one component use the first
    // pair, interleaved scans the second.
    c.blocksAcross = CeilDiv(CeilDiv(width_ * c.h, hMax_), 8);
    c.blocksDown = CeilDiv(CeilDiv(height_ * c.v, vMax_), 8);
    c.arrayBlocksAcross = mcusPerRow_ * c.h;
    c.arrayBlocksDown = mcuRows_ * c.v;
    blocksPerMcuRow += c.arrayBlocksAcross * c.v;
  }
  if (blocksPerMcuRow > 6144) Fail(kErrBlockPosition);
}

// Expects the scan marker to have been consumed. Selectors are matched against component ids, and
// the first match wins.
void CJpegDecoder::ReadScanHeader() {
  const int length = Read16();
  scanCount_ = ReadByte();
  if (scanCount_ < 1 || scanCount_ > 4 || length != 6 + 2 * scanCount_) Fail(kErrScanLength);
  // A scan cannot hold more components than the frame.
  if (scanCount_ > componentCount_) Fail(kErrScanLength);
  for (int i = 0; i < scanCount_; ++i) {
    const int selector = ReadByte();
    int found = -1;
    for (int c = 0; c < componentCount_; ++c) {
      if (components_[c].id == selector) {
        found = c;
        break;
      }
    }
    if (found < 0) Fail(kErrScanSelector);
    // Each component at most once per scan.
    for (int j = 0; j < i; ++j)
      if (scan_[j].frameIndex == found) Fail(kErrScanSelector);
    const int tables = ReadByte();
    scan_[i].frameIndex = found;
    // These come from four-bit fields and can lie outside the tables. SetUpScan must check them
    // before they are used as an index.
    scan_[i].dcSlot = tables >> 4;
    scan_[i].acSlot = (tables & 15) + 4;
  }
  ss_ = ReadByte();
  se_ = ReadByte();
  const int approximation = ReadByte();
  ah_ = approximation >> 4;
  al_ = approximation & 15;
  // A sequential scan covers the whole block whatever these bytes say. Setting the full range also
  // makes SetUpScan demand both a DC and an AC table.
  if (!progressive_) {
    ss_ = 0;
    se_ = 63;
  }
}

// Must run after ReadScanHeader and before any block of the scan is decoded. It checks that the
// tables the scan refers to exist, then puts the predictors, restart counters and bit reader into
// their starting state.
void CJpegDecoder::SetUpScan() {
  for (int i = 0; i < scanCount_; ++i) {
    const ScanComponent& sc = scan_[i];
    const FrameComponent& c = components_[sc.frameIndex];
    if (c.quantIndex >= 4 || !quantDefined_[c.quantIndex]) Fail(kErrQuantUndefined);
    if (ss_ == 0 && (sc.dcSlot >= 4 || !huffman_[sc.dcSlot].defined)) Fail(kErrHuffmanUndefined);
    // A scan with se_ of 0 holds DC values only and may come without an AC table.
    if (se_ > 0 && (sc.acSlot >= 8 || !huffman_[sc.acSlot].defined)) Fail(kErrHuffmanUndefined);
  }
  for (int slot = 0; slot < 8; ++slot) {
    if (huffman_[slot].defined && decodeTableStale_[slot]) {
      decodeTables_[slot].Build(huffman_[slot]);
      decodeTableStale_[slot] = false;
    }
  }
  for (FrameComponent& c : components_) c.predictor = 0;
  restartsLeft_ = restartInterval_;
  nextRestart_ = 0;
  eobRun_ = 0;
  // Bits still buffered from the previous scan must not leak into this one.
  ResetBitReader();
}

// These rules must hold before DecodeScanBlocks runs, because se_ bounds the index into the
// 64-entry zig-zag table.
void CJpegDecoder::CheckProgressiveScan() const {
  if (se_ < ss_ || se_ > 63) Fail(kErrSpectral);
  // DC and AC coefficients come in separate scans, so DecodeBlockProgressive can tell them apart
  // by ss_ alone.
  if (ss_ == 0 && se_ != 0) Fail(kErrSpectral);
  if (ss_ > 0 && scanCount_ != 1) Fail(kErrSpectral);
  // A refinement scan adds exactly one bit: after a scan that stopped at bit 2, ah_ is 2 and al_
  // must be 1.
  if (ah_ != 0 && al_ != ah_ - 1) Fail(kErrApproximation);
}

// Sized in whole MCUs, since interleaved scans also write the padding blocks at the right and
// bottom edges. Progressive decoding never clears a block, so this memory has to start out as
// zeros.
void CJpegDecoder::AllocateCoefficientArrays() {
  for (int i = 0; i < componentCount_; ++i) {
    FrameComponent& c = components_[i];
    const size_t blocks = static_cast<size_t>(c.arrayBlocksAcross) * c.arrayBlocksDown;
    c.coefficients = static_cast<int16_t*>(blocks_.Allocate(blocks * 64 * sizeof(int16_t)));
  }
  useArrays_ = true;
}

// Each plane holds a single row of MCUs and is reused for the next one. With 2x2 luma an MCU has 6
// blocks, so a group of 8 has 48 blocks, or 6144 bytes of coefficients. These must start as zeros,
// as DecodeBlockSequential writes only the non-zero ones.
void CJpegDecoder::PrepareRowBuffers() {
  size_t blocksPerMcu = 0;
  for (int i = 0; i < componentCount_; ++i) {
    FrameComponent& c = components_[i];
    c.planeStride = c.arrayBlocksAcross * 8;
    c.plane = static_cast<uint8_t*>(blocks_.Allocate(static_cast<size_t>(c.planeStride) * c.v * 8));
    blocksPerMcu += static_cast<size_t>(c.h) * c.v;
  }
  const size_t groupBlocks = blocksPerMcu * kMcusPerGroup;
  rowCoefficients_ = static_cast<int16_t*>(blocks_.Allocate(groupBlocks * 64 * sizeof(int16_t)));
  rowLast_ = static_cast<uint8_t*>(blocks_.Allocate(groupBlocks));
}

// Leaves the decoder ready for ProduceRows in one of two states. Either the coefficient arrays are
// filled, or the single scan is set up but unread and the rows are decoded from the input as they
// are made.
void CJpegDecoder::BeginDecoding(const uint8_t* data, size_t size) {
  ResetPicture(data, size);
  FindStartOfImage();
  const int frameType = NextMarker();
  if (frameType == 0xC0 || frameType == 0xC1) {
    progressive_ = false;
  } else if (frameType == 0xC2) {
    progressive_ = true;
  } else if (frameType == 0xC9) {
    Fail(kErrArithmetic);
  } else {
    Fail(kErrFrameType);
  }
  ReadFrameHeader();
  PrepareRowBuffers();
  if (progressive_) {
    AllocateCoefficientArrays();
    DecodeProgressiveScans();
    return;
  }
  if (NextMarker() != 0xDA) Fail(kErrMarkerSequence);
  ReadScanHeader();
  SetUpScan();
  // The scan leaves out some component, so rows cannot be finished from it alone and the
  // coefficients have to be collected first.
  if (scanCount_ != componentCount_) {
    AllocateCoefficientArrays();
    DecodeSequentialScansIntoArrays();
  }
}

void CJpegDecoder::DecodeProgressiveScans() {
  for (int scans = 0;; ++scans) {
    const int code = NextMarker();
    // Truncated input ends here too, since it reads as an end marker; the scans decoded so far
    // then make the picture.
    if (code == 0xD9) break;
    if (code != 0xDA) Fail(kErrMarkerSequence);
    if (scans == kMaxProgressiveScans) {
      // Keep what the scans so far gave, as for damaged scan data.
      pendingError_ = kErrScanLimit;
      break;
    }
    // Outside the try block on purpose: a bad scan header or missing table fails the whole
    // picture, unlike damaged scan data.
    ReadScanHeader();
    SetUpScan();
    CheckProgressiveScan();
    try {
      DecodeScanBlocks(true);
    } catch (const JpegFailure& failure) {
      // Damaged scan data: keep what the earlier scans gave.
      if (!IsEntropyDataError(failure.code)) throw;
      pendingError_ = failure.code;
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
      // The scan marks its components as decoded when it starts, so one that breaks off midway
      // still contributes the blocks it got.
      DecodeScanBlocks(false);
      bool all = true;
      for (int i = 0; i < componentCount_; ++i) all = all && components_[i].decoded;
      // Stops as soon as each component has been covered, without reading what follows.
      if (all) return;
      if (NextMarker() != 0xDA) Fail(kErrMarkerSequence);
      ReadScanHeader();
      SetUpScan();
    }
  } catch (const JpegFailure& failure) {
    pendingError_ = failure.code;
  }
}
