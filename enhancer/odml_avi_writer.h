// COdmlAviWriter: writes already compressed video frames into an AVI file
// without the system's AVI library. A fixed 8,958-byte header with three
// stream lists (video, a text stream, audio), "00dc" frame chunks in the
// 'movi' list, standard index chunks "ix00" of 512 entries among them, their
// super index kept in the "JUNK" chunk after the video format, and a classic
// "idx1" index written at the close, through which ordinary players read it.
//
// The format has two limits: the video super index holds 256 chunks of 512
// frames (131,072 frames), and one RIFF file, whose offsets are 32-bit,
// holds less than 4 GB. A frame beyond either is refused with its own result
// and nothing written; the file closed afterwards is complete and readable
// up to the last frame taken. Every seek and write is checked: once one
// fails the writer reports failure to the end, the close included.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "enhancer/file64.h"

namespace enhancer {

struct AviWriterConfig {
  uint32_t scale = 100;  // video rate = rate / scale frames per second
  uint32_t rate = 3000;
  uint32_t videoFourcc = 0;  // compression of the video format, 'XVID' say
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t audioFormatTag = 1;  // the audio stream's format (no audio is written)
  uint32_t audioSampleRate = 8000;
  uint32_t audioBitsPerSample = 8;
};

enum class AviWriteResult {
  kOk = 0,
  kNotOpen,      // the file could not be created (or its header written)
  kFrameLimit,   // the video index is full: 131,072 frames
  kSizeLimit,    // the frame would take the file to 4 GB
  kWriteFailed,  // a seek or write failed (a full disk, say); sticky
  kBadFrame,     // no data, or a frame larger than a chunk can hold
};

// An English sentence for logs and for callers without a language text.
const char* AviWriteResultText(AviWriteResult result);

class COdmlAviWriter {
 public:
  static constexpr uint32_t kHeaderSize = 8958;
  static constexpr uint32_t kEntriesPerChunk = 512;
  static constexpr uint32_t kVideoSuperEntries = 256;
  static constexpr uint32_t kMaxVideoFrames = kEntriesPerChunk * kVideoSuperEntries;
  static constexpr uint32_t kIndexChunkSize = 8224;  // "ix00" with its 8-byte chunk header
  // Largest file length whose offsets and RIFF size fit 32 bits.
  static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
  // Offsets in the header image.
  static constexpr uint32_t kVideoRateOffset = 132;

  // Creates the file at path (emptied when it exists) and writes the header.
  COdmlAviWriter(const std::string& path, const AviWriterConfig& config);
  // The same on a file the caller made (tests: a disk that fills up, a
  // smaller size limit).
  COdmlAviWriter(std::unique_ptr<CFile64> file, const std::string& path, const AviWriterConfig& config,
                 uint64_t maxFileSize = kMaxFileSize);
  // Closes the file when the caller has not.
  ~COdmlAviWriter();
  COdmlAviWriter(const COdmlAviWriter&) = delete;
  COdmlAviWriter& operator=(const COdmlAviWriter&) = delete;

  bool IsOpen() const { return open_; }
  // Appends one frame. tag: 8 bytes kept with the frame's "ix00" entry (null:
  // zeros). kOk when the frame is in the file.
  AviWriteResult WriteVideoChunk(const void* data, uint32_t size, const uint8_t* tag, bool key);
  // Writes the header image when it changed.
  AviWriteResult WriteHeader();
  // Writes out the index chunks, "idx1" and the header, and closes. kOk only
  // when everything reached the file.
  AviWriteResult Close();

  // The header image, which a caller may change between frames (the rate
  // from the frames actually written, say) before marking it dirty.
  uint8_t* HeaderImage() { return header_.data(); }
  void MarkHeaderDirty() { headerDirty_ = true; }
  void SetVideoRate(uint32_t rate);

  uint32_t FramesWritten() const { return frames_; }
  // The first failure met, kOk when none.
  AviWriteResult Failure() const { return failure_; }
  const std::string& Path() const { return path_; }

 private:
  struct IndexManager {
    uint32_t chunkId = 0;
    uint32_t superCapacity = 0;
    uint32_t superOffset = 0;  // of the super index's data in the header image
    int chunkNumber = -1;      // current standard-index chunk, -1 none
    bool dirty = false;
    std::vector<uint8_t> image;  // the current "ix00" chunk, 8,224 bytes
    std::vector<uint64_t> chunkOffsets;
  };

  void BuildHeader(const AviWriterConfig& config);
  void InitManager(IndexManager& manager, uint32_t chunkId, uint32_t capacity, uint32_t superOffset);
  bool WriteAt(uint64_t position, const void* data, size_t size);
  bool FlushChunk(IndexManager& manager);
  bool StartChunk(IndexManager& manager);
  AviWriteResult Fail();
  bool WriteIdx1();
  uint32_t Header32(uint32_t offset) const;
  void SetHeader32(uint32_t offset, uint32_t value);

  std::unique_ptr<CFile64> file_;
  std::string path_;
  uint64_t maxFileSize_;
  bool open_ = false;
  AviWriteResult failure_ = AviWriteResult::kOk;
  uint64_t writePosition_ = kHeaderSize;
  bool dataWritten_ = false;
  bool headerDirty_ = false;
  std::vector<uint8_t> header_;
  IndexManager managers_[3];  // "00dc", "01dc", "02wb"
  uint32_t frames_ = 0;
  uint32_t moviSize_ = 4;
  // The video frames' "idx1" entries: data offset and size with the key bit.
  struct Entry {
    uint32_t dataOffset;
    uint32_t sizeAndFlag;
  };
  std::vector<Entry> entries_;
};

}  // namespace enhancer
