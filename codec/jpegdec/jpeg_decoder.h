// CJpegDecoder: decodes one baseline, extended sequential or progressive
// Huffman JPEG picture (8-bit samples) held in memory into packed YUY2.
// The object is reused from picture to picture; only the output buffer of the
// last picture survives a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/endian.h"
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
  // Scans of one progressive picture. Work grows with scans x blocks, so a
  // file of thousands of tiny refinement scans stops here, keeping what the
  // scans before gave. Encoders write about ten; a grey picture coded one
  // coefficient and one bit at a time (704 scans) still decodes whole.
  static constexpr int kMaxProgressiveScans = 1000;

  CJpegDecoder();
  ~CJpegDecoder();
  CJpegDecoder(const CJpegDecoder&) = delete;
  CJpegDecoder& operator=(const CJpegDecoder&) = delete;

  // Decodes `size` bytes at `data`. Returns the YUY2 picture (width x height
  // x 2 bytes, owned by the decoder, valid until the next call that passes
  // the headers) or nullptr. `width` and `height` are set once the headers
  // were read; `error` is 0 or a negative code (also with a picture, when
  // its entropy-coded data was damaged: undecoded rows are then black).
  const uint8_t* Decode(const uint8_t* data, size_t size, int& width, int& height, int& error);

  jpegdec::JpegMemoryBlocks& MemoryBlocksForTest() { return blocks_; }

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
    if (bitCount_ < 32 && !RefillFast()) Refill();
  }
  // Whole bytes straight from the input while no 0xFF is among them.
  bool RefillFast() {
    const int freeBytes = (64 - bitCount_) >> 3;
    if (atMarker_ || end_ - pos_ < 8 || freeBytes <= 0) return false;
    const uint64_t word = base::LoadBe64(pos_);
    const uint64_t inverted = ~word;  // 0xFF bytes become zero bytes
    const uint64_t zeroBytes = (inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull;
    const uint64_t take = freeBytes >= 8 ? ~0ull : ~(~0ull >> (8 * freeBytes));
    if ((zeroBytes & take) != 0) return false;
    bits_ |= (word & take) >> bitCount_;
    bitCount_ += 8 * freeBytes;
    pos_ += freeBytes;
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

  jpegdec::JpegMemoryBlocks blocks_;
  uint8_t* output_ = nullptr;

  // Input.
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool pastEndToggle_ = false;

  // Tables.
  int16_t quant_[4][64];
  bool quantDefined_[4];
  jpegdec::HuffmanTable huffman_[8];
  jpegdec::HuffmanDecodeTable decodeTables_[8];
  bool decodeTableStale_[8];
  int restartInterval_ = 0;

  // Frame.
  int width_ = 0, height_ = 0;
  bool progressive_ = false;
  int componentCount_ = 0;
  jpegdec::FrameComponent components_[4];
  jpegdec::OutputMode mode_ = jpegdec::OutputMode::Grey;
  int hMax_ = 1, vMax_ = 1;
  int mcusPerRow_ = 0, mcuRows_ = 0;
  bool useArrays_ = false;  // coefficients kept whole (progressive, or one scan per component)
  int pendingError_ = 0;    // error met after the picture's rows could still be made

  // Scan.
  int scanCount_ = 0;
  jpegdec::ScanComponent scan_[4];
  int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0;
  int restartsLeft_ = 0;
  int nextRestart_ = 0;
  int eobRun_ = 0;
  int streamMcuRow_ = 0;
  // Coefficients of a group of MCUs (64 per block), few enough to stay in the
  // first-level cache between entropy decoding and transform.
  static constexpr int kMcusPerGroup = 8;
  int16_t* rowCoefficients_ = nullptr;
  uint8_t* rowLast_ = nullptr;  // per block: highest zig-zag position written

  // Bit reader: bitCount_ bits, most significant first, left-aligned in bits_.
  uint64_t bits_ = 0;
  int bitCount_ = 0;
  bool atMarker_ = false;
  int fillBytes_ = 0;  // bytes of 1-bits added past a marker or the end
};
