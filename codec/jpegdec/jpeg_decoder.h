// CJpegDecoder: decodes one baseline, extended sequential or progressive
// Huffman JPEG picture (8-bit samples) held in memory into packed YUY2.
// The object is reused from picture to picture; only the output buffer of the
// last picture survives a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/jpegdec/jpeg_huffman_table.h"
#include "codec/jpegdec/jpeg_memory_blocks.h"

namespace jpegdec {

enum class OutputMode { Grey, Yuv444, Yuv422, Yuv420, Yuv440 };

struct FrameComponent {
  int id = 0;
  int h = 0, v = 0;  // sampling factors
  int quantIndex = 0;
  int blocksAcross = 0, blocksDown = 0;            // blocks covering the component's samples
  int arrayBlocksAcross = 0, arrayBlocksDown = 0;  // rounded up to whole MCUs
  int16_t* coefficients = nullptr;                 // whole-picture coefficients, 64 per block
  uint8_t* plane = nullptr;                        // samples of one row of MCUs
  int planeStride = 0;
  int predictor = 0;     // DC predictor
  bool decoded = false;  // some scan has covered it
};

struct ScanComponent {
  int frameIndex = 0;
  int dcSlot = 0, acSlot = 4;
};

}  // namespace jpegdec

class CJpegDecoder {
 public:
  static constexpr int kLimit = 8192;  // largest width or height of any picture
  static constexpr int kDefaultMaxWidth = 1920;
  static constexpr int kDefaultMaxHeight = 1200;

  // Pictures wider than maxWidth or taller than maxHeight are refused (0: default).
  CJpegDecoder(int maxWidth = 0, int maxHeight = 0);
  ~CJpegDecoder();
  CJpegDecoder(const CJpegDecoder&) = delete;
  CJpegDecoder& operator=(const CJpegDecoder&) = delete;

  // Decodes `size` bytes at `data`. Returns the YUY2 picture (width x height
  // x 2 bytes, owned by the decoder, valid until the next call that passes
  // the headers) or nullptr. `width` and `height` are set once the headers
  // were read; `error` is 0 or a negative code (also with a picture, when
  // its entropy-coded data was damaged: undecoded rows are then black).
  const uint8_t* Decode(const uint8_t* data, size_t size, int& width, int& height, int& error);

  int MaxWidth() const { return m_maxWidth; }
  int MaxHeight() const { return m_maxHeight; }
  jpegdec::JpegMemoryBlocks& MemoryBlocksForTest() { return m_blocks; }

 private:
  // Header stage.
  void BeginDecoding(const uint8_t* data, size_t size);
  void ResetPicture(const uint8_t* data, size_t size);
  uint8_t ReadByte();
  int Read16();
  void FindStartOfImage();
  int NextMarker();
  void ReadHuffmanTables();
  void ReadQuantTables();
  void ReadRestartInterval();
  void SkipSegment();
  void ReadFrameHeader();
  void CheckLayout();
  void ReadScanHeader();
  void SetUpScan();
  void CheckProgressiveScan() const;
  void AllocateCoefficientArrays();
  void DecodeProgressiveScans();
  void DecodeSequentialScansIntoArrays();
  void PrepareRowBuffers();

  // Entropy-coded data.
  void ResetBitReader();
  uint8_t NextEntropyByte();
  void Refill();
  void EnsureBits() {
    if (m_bitCount < 32 && !RefillFast()) Refill();
  }
  // Whole bytes straight from the input while no 0xFF is among them.
  bool RefillFast() {
    const int freeBytes = (64 - m_bitCount) >> 3;
    if (m_atMarker || m_end - m_pos < 8 || freeBytes <= 0) return false;
    uint64_t word;
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(&word, m_pos, 8);
    word = __builtin_bswap64(word);
#else
    word = 0;
    for (int i = 0; i < 8; ++i) word = (word << 8) | m_pos[i];
#endif
    const uint64_t inverted = ~word;  // 0xFF bytes become zero bytes
    const uint64_t zeroBytes = (inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull;
    const uint64_t take = freeBytes >= 8 ? ~0ull : ~(~0ull >> (8 * freeBytes));
    if ((zeroBytes & take) != 0) return false;
    m_bits |= (word & take) >> m_bitCount;
    m_bitCount += 8 * freeBytes;
    m_pos += freeBytes;
    return true;
  }
  int DecodeSymbol(const jpegdec::HuffmanDecodeTable& table);
  int ReceiveExtend(int bits);
  int GetBits(int bits);
  void CheckDataNotExhausted() const;
  void ProcessRestart();
  void RestartIfDue();
  int DecodeBlockSequential(int16_t* block, jpegdec::FrameComponent& component, const jpegdec::ScanComponent& sc);
  void DecodeScanBlocks(bool progressive);
  void DecodeBlockProgressive(int16_t* block, jpegdec::FrameComponent& component, const jpegdec::ScanComponent& sc);
  int16_t* ArrayBlock(jpegdec::FrameComponent& component, int bx, int by);

  // Rows.
  void ProduceRows(int& rowsDone);
  void DecodeMcuRowStreaming();
  void TransformMcuRowFromArrays(int mcuRow);
  void WriteRows(int mcuRow, int& rowsDone);

  int m_maxWidth, m_maxHeight;
  jpegdec::JpegMemoryBlocks m_blocks;
  uint8_t* m_output = nullptr;

  // Input.
  const uint8_t* m_pos = nullptr;
  const uint8_t* m_end = nullptr;
  bool m_pastEndToggle = false;

  // Tables.
  int16_t m_quant[4][64];
  bool m_quantDefined[4];
  jpegdec::HuffmanTable m_huffman[8];
  jpegdec::HuffmanDecodeTable m_decodeTables[8];
  bool m_decodeTableStale[8];
  int m_restartInterval = 0;

  // Frame.
  int m_width = 0, m_height = 0;
  bool m_progressive = false;
  int m_componentCount = 0;
  jpegdec::FrameComponent m_components[4];
  jpegdec::OutputMode m_mode = jpegdec::OutputMode::Grey;
  int m_hMax = 1, m_vMax = 1;
  int m_mcusPerRow = 0, m_mcuRows = 0;
  bool m_useArrays = false;  // coefficients kept whole (progressive, or one scan per component)
  int m_pendingError = 0;    // error met after the picture's rows could still be made

  // Scan.
  int m_scanCount = 0;
  jpegdec::ScanComponent m_scan[4];
  int m_ss = 0, m_se = 63, m_ah = 0, m_al = 0;
  int m_restartsLeft = 0;
  int m_nextRestart = 0;
  int m_eobRun = 0;
  int m_streamMcuRow = 0;
  // Coefficients of a group of MCUs (64 per block), few enough to stay in the
  // first-level cache between entropy decoding and transform.
  static constexpr int kMcusPerGroup = 8;
  int16_t* m_rowCoefficients = nullptr;
  uint8_t* m_rowLast = nullptr;  // per block: highest zig-zag position written

  // Bit reader: m_bitCount bits, most significant first, left-aligned in m_bits.
  uint64_t m_bits = 0;
  int m_bitCount = 0;
  bool m_atMarker = false;
  int m_fillBytes = 0;  // bytes of 1-bits added past a marker or the end
};
