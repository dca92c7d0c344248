/*
 * Turns the code counts and symbols of a DHT segment into the structures that entropy decoding
 * reads. Build assigns codes in canonical order, spreads those of up to 8 bits over the look-ahead
 * table, hangs longer ones in a tree entered through it, and derives the AC shortcuts last, from
 * the finished look-ahead. HuffmanCountsFit has to accept the counts first, because Build does not
 * check its indices.
 */
#include "codec/jpegdec/jpeg_huffman_table.h"

#include <cstring>

namespace jpegdec {

bool HuffmanCountsFit(const uint8_t counts[17]) {
  uint32_t nextCode = 0;
  for (int length = 1; length <= 16; ++length) {
    nextCode += counts[length];
    // nextCode is one past the last code of this length: at length 1 two codes pass, three fail.
    if (nextCode > (1u << length)) return false;
    nextCode <<= 1;
  }
  return true;
}

void HuffmanDecodeTable::Build(const HuffmanTable& table) {
  std::memset(lookahead, 0, sizeof lookahead);
  symbol0Length = 0;
  int nodeCount = 1;
  // Inner nodes are cleared as they are taken, not the whole tree.
  auto newNode = [&] {
    tree[nodeCount][0] = tree[nodeCount][1] = 0;
    return nodeCount++;
  };
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < table.counts[length]; ++i, ++code) {
      const uint8_t symbol = table.symbols[k++];
      if (symbol == 0 && symbol0Length == 0) symbol0Length = length;
      if (length <= 8) {
        // A short code fills every entry that starts with it: 101 (length 3) gives first = 160 and
        // span = 32, so entries 160 to 191.
        const uint32_t first = code << (8 - length);
        const uint32_t span = 1u << (8 - length);
        for (uint32_t j = 0; j < span; ++j) lookahead[first + j] = static_cast<uint16_t>((length << 8) | symbol);
        continue;
      }
      const uint32_t prefix = code >> (length - 8);
      int node;
      if (lookahead[prefix] & kNodeFlag) {
        node = lookahead[prefix] & ~kNodeFlag;
      } else {
        node = newNode();
        lookahead[prefix] = static_cast<uint16_t>(kNodeFlag | node);
      }
      for (int bit = length - 9; bit >= 1; --bit) {
        const int b = (code >> bit) & 1;
        int child = tree[node][b];
        if (child == 0) {
          child = newNode();
          tree[node][b] = static_cast<int16_t>(child);
        }
        node = child;
      }
      tree[node][code & 1] = static_cast<int16_t>(-(symbol + 1));
    }
    code <<= 1;
  }
  for (int prefix = 0; prefix < (1 << kFastAcBits); ++prefix) {
    fastAc[prefix] = 0;
    const unsigned entry = lookahead[prefix >> (kFastAcBits - 8)];
    if (entry == 0 || (entry & kNodeFlag)) continue;
    const int length = entry >> 8, run = (entry >> 4) & 15, size = entry & 15;
    if (size == 0 || size > 7 || length + size > kFastAcBits) continue;  // the value must fit in 8 bits
    // With length 4 and size 3, magnitude bits 010 are below 4, so the value is 2 - 8 + 1 = -5.
    const int bits = (prefix >> (kFastAcBits - length - size)) & ((1 << size) - 1);
    const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
    fastAc[prefix] = static_cast<int16_t>(value * 256 + (run << 4) + length + size);
  }
}

}  // namespace jpegdec
