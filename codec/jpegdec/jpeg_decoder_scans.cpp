// Entropy-coded data: the bit reader, restart markers, sequential blocks and
// the four progressive scan procedures.
#include <algorithm>
#include <cstring>

#include "codec/jpegdec/jpeg_decoder.h"
#include "codec/jpegdec/jpeg_errors.h"
#include "codec/jpegdec/jpeg_idct.h"
#include "codec/jpegdec/jpeg_zigzag.h"

using namespace jpegdec;

namespace {

// Keeps the low 16 bits, so a predictor driven out of range by damaged data wraps: 40000 becomes
// -25536.
inline int16_t Wrap16(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
// Shifts as unsigned, since shifting a negative int left is undefined before C++20. The result is
// the same: -3 by 2 bits gives -12.
inline int16_t ShiftLeft16(int v, int bits) { return Wrap16(static_cast<int>(static_cast<unsigned>(v) << bits)); }

// DC size categories above 11 and AC sizes above 10 do not occur in 8-bit pictures.
constexpr int kMaxDcCategory = 11;
constexpr int kMaxAcCategory = 10;

}  // namespace

// Drops the buffered bits but does not move pos_, so reading goes on from wherever the last refill
// stopped.
void CJpegDecoder::ResetBitReader() {
  bits_ = 0;
  bitCount_ = 0;
  atMarker_ = false;
  fillBytes_ = 0;
}

// Removes the zero stuffed after a 0xFF data byte. At a marker pos_ stays on its 0xFF, so that
// ProcessRestart or NextMarker can read it later.
uint8_t CJpegDecoder::NextEntropyByte() {
  if (!atMarker_) {
    if (pos_ < end_) {
      const uint8_t b = *pos_;
      if (b != 0xFF) {
        ++pos_;
        return b;
      }
      if (pos_ + 1 < end_ && pos_[1] == 0x00) {
        pos_ += 2;
        return 0xFF;
      }
    }
    // A marker, or the end of the input (which reads as one): the reader
    // stays on it and the scan sees 1-bits from here on.
    atMarker_ = true;
  }
  // Counts the invented bytes so that CheckDataNotExhausted can tell whether any of their bits
  // were used.
  ++fillBytes_;
  return 0xFF;
}

void CJpegDecoder::Refill() {
  if (RefillFast()) return;
  // Adds bytes while a whole one still fits, ending with 57 to 64 bits. With 20 bits buffered the
  // next byte is shifted by 36, directly below them.
  while (bitCount_ <= 56) {
    bits_ |= static_cast<uint64_t>(NextEntropyByte()) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

// Needs at least 16 bits in the buffer.
// A pattern that is no code of the table reads as symbol 0 (see
// HuffmanDecodeTable::symbol0Length).
inline int CJpegDecoder::DecodeSymbol(const HuffmanDecodeTable& table) {
  // The top 8 bits index the table. An entry has the code length in its upper byte and the symbol
  // in the lower; with kNodeFlag set it is instead the tree node where a longer code continues,
  // and 0 means no code.
  const unsigned entry = table.lookahead[bits_ >> 56];
  if (entry != 0 && !(entry & HuffmanDecodeTable::kNodeFlag)) {
    const int length = entry >> 8;
    bits_ <<= length;
    bitCount_ -= length;
    return entry & 0xFF;
  }
  // Remembered because a walk that finds no code has to be undone before the bits of symbol 0 are
  // taken.
  const uint64_t start = bits_;
  const int startCount = bitCount_;
  if (entry != 0) {
    bits_ <<= 8;
    bitCount_ -= 8;
    int node = entry & ~HuffmanDecodeTable::kNodeFlag;
    for (;;) {
      const int bit = static_cast<int>(bits_ >> 63);
      bits_ <<= 1;
      --bitCount_;
      const int child = table.tree[node][bit];
      // Leaves are stored as -symbol - 1, which keeps symbol 0 apart from 0, the mark for a
      // missing child: -6 is symbol 5.
      if (child < 0) return -child - 1;
      if (child == 0) break;
      node = child;
    }
  }
  bits_ = start << table.symbol0Length;
  bitCount_ = startCount - table.symbol0Length;
  return 0;
}

// 1 <= bits <= 16, with that many bits in the buffer.
inline int CJpegDecoder::ReceiveExtend(int bits) {
  const int value = static_cast<int>(bits_ >> (64 - bits));
  bits_ <<= bits;
  bitCount_ -= bits;
  // A leading 0 bit marks a negative value. With 3 bits, 101 is 5 and 010 is 2 - 8 + 1 = -5.
  return value < (1 << (bits - 1)) ? value - (1 << bits) + 1 : value;
}

inline int CJpegDecoder::GetBits(int bits) {
  // Zero bits must return early: the shift below would be by 64, which is undefined.
  if (bits == 0) return 0;
  if (bitCount_ < bits) Refill();
  const int value = static_cast<int>(bits_ >> (64 - bits));
  bits_ <<= bits;
  bitCount_ -= bits;
  return value;
}

void CJpegDecoder::CheckDataNotExhausted() const {
  // Bits taken from past a marker or the end: the data ended early. Damaged
  // data that runs into a restart marker is not an end: the rest of its
  // interval decodes from 1-bits and the restart brings the picture back.
  if (fillBytes_ == 0 || bitCount_ >= 8 * fillBytes_) return;
  const bool restartMarker = restartInterval_ != 0 && pos_ + 1 < end_ && pos_[1] >= 0xD0 && pos_[1] <= 0xD7;
  if (!restartMarker) Fail(kErrEntropyData);
}

// Skips what is left of the interval, finds the next marker and requires the restart number that
// is due. Both loops share one limit of 1536 bytes, so damaged data cannot start a long search.
void CJpegDecoder::ProcessRestart() {
  ResetBitReader();
  int count = 0;
  int code;
  do {
    if (count++ >= 1536) Fail(kErrRestart);
    code = ReadByte();
  } while (code != 0xFF);
  do {
    if (count++ >= 1536) Fail(kErrRestart);
    code = ReadByte();
  } while (code == 0xFF);
  if (code != 0xD0 + nextRestart_) Fail(kErrRestart);
  // Restart markers are numbered 0 to 7 and then start over.
  nextRestart_ = (nextRestart_ + 1) & 7;
  // Each interval decodes independently of the one before, so predictors and end-of-band run start
  // again.
  for (FrameComponent& c : components_) c.predictor = 0;
  eobRun_ = 0;
  restartsLeft_ = restartInterval_;
}

// Called before each MCU, or before each block in a scan of one component. With an interval of 4,
// a marker is read before the 5th and 9th unit, and none is expected after the last.
inline void CJpegDecoder::RestartIfDue() {
  if (restartInterval_ == 0) return;
  if (restartsLeft_ == 0) ProcessRestart();
  --restartsLeft_;
}

// Decodes one block into `block` (which must hold zeros); returns the highest
// zig-zag position written. The bit buffer is kept in locals while the block
// is decoded.
inline int CJpegDecoder::DecodeBlockSequential(int16_t* block, FrameComponent& component, const ScanComponent& sc) {
  uint64_t bits = bits_;
  int count = bitCount_;
  auto ensure = [&] {
    // 32 bits cover the longest step between two calls: a 16-bit code and up to 11 bits of value.
    // The refill works on the members, so the locals are written back first and loaded again
    // afterwards.
    if (count >= 32) return;
    bits_ = bits;
    bitCount_ = count;
    if (!RefillFast()) Refill();
    bits = bits_;
    count = bitCount_;
  };
  auto consume = [&](int n) {
    bits <<= n;
    count -= n;
  };
  auto receiveExtend = [&](int size) {
    const int value = static_cast<int>(bits >> (64 - size));
    consume(size);
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
  };
  auto decode = [&](const HuffmanDecodeTable& table) {
    const unsigned entry = table.lookahead[bits >> 56];
    if (entry != 0 && !(entry & HuffmanDecodeTable::kNodeFlag)) {
      consume(entry >> 8);
      return static_cast<int>(entry & 0xFF);
    }
    if (entry != 0) {
      uint64_t walk = bits << 8;
      int node = entry & ~HuffmanDecodeTable::kNodeFlag;
      // Walks on a copy and consumes bits only once a leaf is reached, so a failed walk needs no
      // undoing.
      for (int used = 9; used <= 16; ++used, walk <<= 1) {
        const int child = table.tree[node][walk >> 63];
        if (child < 0) {
          consume(used);
          return -child - 1;
        }
        if (child == 0) break;
        node = child;
      }
    }
    consume(table.symbol0Length);  // no code of the table: symbol 0
    return 0;
  };

  ensure();
  const int dcSize = decode(decodeTables_[sc.dcSlot]);
  if (dcSize > kMaxDcCategory) Fail(kErrEntropyData);
  // Size 0 means the same DC value as in the component's previous block. It must skip
  // receiveExtend, which would shift by 64.
  if (dcSize) component.predictor = Wrap16(component.predictor + receiveExtend(dcSize));
  block[0] = static_cast<int16_t>(component.predictor);

  const HuffmanDecodeTable& ac = decodeTables_[sc.acSlot];
  int last = 0;
  for (int k = 1; k < 64; ++k) {
    ensure();
    // The low 4 bits hold the total number of bits, the next 4 the run of zeros, and the rest the
    // signed value; 0 means the slow path. For length 5, run 1 and value -2 the entry is -491, and
    // from k = 1 the value goes to position 2.
    const int fast = ac.fastAc[bits >> (64 - HuffmanDecodeTable::kFastAcBits)];
    if (fast) {
      // Code and magnitude in one look-up.
      consume(fast & 15);
      k += (fast >> 4) & 15;
      if (k > 63) Fail(kErrEntropyData);
      block[kZigzagToNatural[k]] = static_cast<int16_t>(fast >> 8);
      last = k;
      continue;
    }
    const int runSize = decode(ac);
    const int run = runSize >> 4, size = runSize & 15;
    if (size) {
      k += run;
      if (k > 63 || size > kMaxAcCategory) Fail(kErrEntropyData);
      block[kZigzagToNatural[k]] = static_cast<int16_t>(receiveExtend(size));
      last = k;
    } else if (run == 15) {
      if (k + 15 > 63) Fail(kErrEntropyData);
      // This symbol stands for 16 zeros: 15 are skipped here and the loop adds the last.
      k += 15;
    } else {
      // End of block: the remaining coefficients keep the zeros the block came with.
      break;
    }
  }
  // Later blocks continue from the members, so the locals have to be stored back.
  bits_ = bits;
  bitCount_ = count;
  return last;
}

// Adds one scan's share to a block that keeps what earlier scans put there. ss_ separates DC from
// AC, and ah_ separates a first pass from a refinement by one bit.
void CJpegDecoder::DecodeBlockProgressive(int16_t* block, FrameComponent& component, const ScanComponent& sc) {
  if (ss_ == 0) {
    if (ah_ == 0) {
      EnsureBits();
      const int size = DecodeSymbol(decodeTables_[sc.dcSlot]);
      if (size > kMaxDcCategory) Fail(kErrEntropyData);
      if (size) component.predictor = Wrap16(component.predictor + ReceiveExtend(size));
      // The predictor stays unshifted because differences are coded at the reduced precision:
      // predictor 5 with al_ 1 stores 10.
      block[0] = ShiftLeft16(component.predictor, al_);
    } else if (GetBits(1)) {
      block[0] = Wrap16(block[0] | (1 << al_));
    }
    return;
  }

  const HuffmanDecodeTable& ac = decodeTables_[sc.acSlot];
  if (ah_ == 0) {
    // An earlier block announced that this one has no coefficients in the band, so no bits are
    // read.
    if (eobRun_ > 0) {
      --eobRun_;
      return;
    }
    for (int k = ss_; k <= se_; ++k) {
      EnsureBits();
      const int runSize = DecodeSymbol(ac);
      const int run = runSize >> 4, size = runSize & 15;
      if (size) {
        k += run;
        if (k > 63 || size > kMaxAcCategory) Fail(kErrEntropyData);
        block[kZigzagToNatural[k]] = ShiftLeft16(ReceiveExtend(size), al_);
      } else if (run == 15) {
        k += 15;
      } else {
        // The run includes the current block, hence the -1. A run of 3 followed by the bits 101
        // gives 8 - 1 + 5 = 12 further blocks to skip.
        eobRun_ = (1 << run) - 1 + GetBits(run);
        break;
      }
    }
    return;
  }

  // Refinement: correction bits for coefficients already non-zero, new
  // coefficients of magnitude 1.
  const int plus = 1 << al_, minus = -plus;
  int k = ss_;
  auto refine = [&](int16_t& coef) {
    // Moves the value away from zero, unless the bit is already set: with plus = 2, 4 becomes 6
    // and -4 becomes -6.
    if (GetBits(1) && (coef & plus) == 0) coef = Wrap16(coef >= 0 ? coef + plus : coef + minus);
  };
  if (eobRun_ == 0) {
    for (; k <= se_; ++k) {
      EnsureBits();
      const int runSize = DecodeSymbol(ac);
      int run = runSize >> 4;
      const int size = runSize & 15;
      int value = 0;
      if (size) {
        if (size != 1) Fail(kErrEntropyData);
        // The sign comes in the stream before the correction bits of the coefficients passed over,
        // so it must be read now although the place is not known yet.
        value = GetBits(1) ? plus : minus;
      } else if (run != 15) {
        // No -1 as in the first pass: the current block still needs its correction bits, and the
        // code at the end counts it off.
        eobRun_ = (1 << run) + GetBits(run);
        break;
      }
      // Only zero coefficients count towards the run; non-zero ones on the way take a correction
      // bit each. With run 2 two zeros are passed and k stops at the third, where the new value
      // goes.
      do {
        int16_t& coef = block[kZigzagToNatural[k]];
        if (coef != 0) {
          refine(coef);
        } else if (--run < 0) {
          break;
        }
        ++k;
      } while (k <= se_);
      if (value) {
        // The walk can pass position 63 without finding a free place; writing there would be
        // outside the block.
        if (k > 63) Fail(kErrEntropyData);
        block[kZigzagToNatural[k]] = Wrap16(value);
      }
    }
  }
  // Reached both by the block that started the run, from where it stopped, and by later blocks of
  // the run, from ss_. They get no new coefficients, but the existing ones are still refined.
  if (eobRun_ > 0) {
    for (; k <= se_; ++k) {
      int16_t& coef = block[kZigzagToNatural[k]];
      if (coef != 0) refine(coef);
    }
    --eobRun_;
  }
}

int16_t* CJpegDecoder::ArrayBlock(FrameComponent& component, int bx, int by) {
  if (bx < 0 || by < 0 || bx >= component.arrayBlocksAcross || by >= component.arrayBlocksDown) Fail(kErrBlockPosition);
  return component.coefficients + (static_cast<size_t>(by) * component.arrayBlocksAcross + bx) * 64;
}

// Decodes the scan prepared by SetUpScan into the coefficient arrays, which
// AllocateCoefficientArrays must have created.
void CJpegDecoder::DecodeScanBlocks(bool progressive) {
  for (int i = 0; i < scanCount_; ++i) components_[scan_[i].frameIndex].decoded = true;
  auto decodeOne = [&](int16_t* block, FrameComponent& c, const ScanComponent& sc) {
    if (progressive) {
      DecodeBlockProgressive(block, c, sc);
    } else {
      // A sequential scan supplies the whole block at once, so it starts from zeros; a progressive
      // one has to keep what earlier scans stored.
      std::memset(block, 0, 64 * sizeof(int16_t));
      DecodeBlockSequential(block, c, sc);
    }
  };
  if (scanCount_ == 1) {
    // One component: its blocks one at a time, without MCU padding.
    const ScanComponent& sc = scan_[0];
    FrameComponent& c = components_[sc.frameIndex];
    for (int by = 0; by < c.blocksDown; ++by) {
      for (int bx = 0; bx < c.blocksAcross; ++bx) {
        RestartIfDue();
        decodeOne(ArrayBlock(c, bx, by), c, sc);
        CheckDataNotExhausted();
      }
    }
    return;
  }
  for (int my = 0; my < mcuRows_; ++my) {
    for (int mx = 0; mx < mcusPerRow_; ++mx) {
      // A restart falls only between whole MCUs, never between the blocks of one.
      RestartIfDue();
      for (int i = 0; i < scanCount_; ++i) {
        const ScanComponent& sc = scan_[i];
        FrameComponent& c = components_[sc.frameIndex];
        for (int v = 0; v < c.v; ++v)
          for (int h = 0; h < c.h; ++h) decodeOne(ArrayBlock(c, mx * c.h + h, my * c.v + v), c, sc);
      }
      CheckDataNotExhausted();
    }
  }
}

// Decodes and transforms the next MCU row straight into the planes. Reader, predictors and restart
// counters carry over from call to call, so it must be called once per MCU row in order. If it
// throws, WriteRows is not reached and the whole MCU row stays undone.
void CJpegDecoder::DecodeMcuRowStreaming() {
  // The blocks of one MCU in scan order: their component and place in the sample rows.
  struct McuBlock {
    FrameComponent* component;
    const ScanComponent* scan;
    const int16_t* quant;
    size_t offset;  // within the MCU's first block column
    int mcuStep;    // sample columns per MCU
  };
  // The layouts CheckLayout accepts need at most 6 entries: 4 luma and 2 chroma.
  McuBlock blocks[10];
  int blocksPerMcu = 0;
  for (int i = 0; i < scanCount_; ++i) {
    FrameComponent& c = components_[scan_[i].frameIndex];
    for (int v = 0; v < c.v; ++v)
      for (int h = 0; h < c.h; ++h)
        blocks[blocksPerMcu++] = {&c, &scan_[i], quant_[c.quantIndex],
                                  static_cast<size_t>(v) * 8 * c.planeStride + h * 8, c.h * 8};
  }

  // A group of MCUs is entropy-decoded first, then transformed.
  for (int groupStart = 0; groupStart < mcusPerRow_; groupStart += kMcusPerGroup) {
    const int groupEnd = std::min(mcusPerRow_, groupStart + kMcusPerGroup);
    int16_t* coefficients = rowCoefficients_;
    uint8_t* last = rowLast_;
    for (int mx = groupStart; mx < groupEnd; ++mx) {
      RestartIfDue();
      for (int b = 0; b < blocksPerMcu; ++b, coefficients += 64)
        *last++ = static_cast<uint8_t>(DecodeBlockSequential(coefficients, *blocks[b].component, *blocks[b].scan));
      CheckDataNotExhausted();
    }
    // The second pass walks the group in the same order as the first, so blocks, last positions
    // and output places match up.
    coefficients = rowCoefficients_;
    last = rowLast_;
    for (int mx = groupStart; mx < groupEnd; ++mx) {
      for (int b = 0; b < blocksPerMcu; ++b, coefficients += 64, ++last) {
        const McuBlock& block = blocks[b];
        uint8_t* out = block.component->plane + block.offset + static_cast<size_t>(mx) * block.mcuStep;
        // No AC position was written, so the cheaper transform is enough, and clearing the DC
        // value alone leaves the block all zeros for the next group.
        if (*last == 0) {
          IdctBlockDcOnly(coefficients[0], block.quant[0], out, block.component->planeStride);
          coefficients[0] = 0;
          continue;
        }
        IdctBlock(coefficients, block.quant, out, block.component->planeStride);
        std::memset(coefficients, 0, 64 * sizeof(int16_t));  // ready for the next group
      }
    }
  }
}
