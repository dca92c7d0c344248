// Huffman tables of the decoder: the table as a DHT segment defines it, and
// the decode table built from it at scan start (an 8-bit look-ahead table for
// codes of up to 8 bits and a binary tree for the longer ones).
#pragma once

#include <cstdint>

namespace jpegdec {

struct HuffmanTable {
  bool defined = false;
  uint8_t counts[17] = {};  // counts[L]: number of codes of length L (1..16)
  uint8_t symbols[256] = {};
};

// True when the codes of the counts fit their lengths (T.81 Annex C assigns
// them in order; a table with more codes than a length can hold would
// overflow the look-ahead table and the tree).
bool HuffmanCountsFit(const uint8_t counts[17]);

class HuffmanDecodeTable {
 public:
  // Look-ahead entries: 0 no code; kNodeFlag | node for codes longer than 8
  // bits; otherwise (code length << 8) | symbol.
  static constexpr uint16_t kNodeFlag = 0x8000;
  // Every code longer than 8 bits adds at most 8 inner nodes (node 0 unused).
  static constexpr int kMaxNodes = 255 * 8 + 1;

  // `table` must be defined and pass HuffmanCountsFit.
  void Build(const HuffmanTable& table);

  uint16_t lookahead[256];
  // AC symbols whose code and magnitude bits both fit in the next
  // kFastAcBits bits: (coefficient << 8) | (run << 4) | bits used; 0 where
  // that is not so.
  static constexpr int kFastAcBits = 10;
  int16_t fastAc[1 << kFastAcBits];
  // Children of each inner node: 0 no code, > 0 inner node, < 0 symbol -(s + 1).
  int16_t tree[kMaxNodes][2];
  // Code length of symbol 0, 0 when the table gives it no code. A bit
  // pattern that is no code of the table reads as symbol 0 with this length,
  // so decoding goes on and the next restart marker brings the picture back.
  int symbol0Length = 0;
};

}  // namespace jpegdec
