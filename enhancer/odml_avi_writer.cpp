/*
 * Writes video frames into an AVI file and keeps its indexes in memory as it goes. The constructor
 * writes a fixed-size header image; WriteVideoChunk then appends frames at writePosition_, starts
 * a standard index chunk whenever one is needed, and notes each frame in that chunk, in the super
 * index inside the header and in entries_. Header and current index chunk are changed in memory,
 * marked dirty and rewritten in place at intervals; Close adds "idx1" and the final sizes. The
 * first failure stays in failure_ and stops further frames, but Close still writes what it can.
 */
#include "enhancer/odml_avi_writer.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace enhancer {

namespace {

using base::MakeFourCc;

// Places in the header image (see the layout in the header comment of the
// file: RIFF, hdrl with avih and three strl lists, then the movi list).
constexpr uint32_t kRiffSize = 4;
// The avih data starts at byte 32, after 12 bytes of RIFF header, 12 of the hdrl list and the
// 8-byte chunk header; the frame total is its fifth 32-bit value, hence 32 + 16 = 48.
constexpr uint32_t kAvihTotalFrames = 48;
constexpr uint32_t kAvihStreams = 56;
constexpr uint32_t kAvihSuggestedBuffer = 60;
constexpr uint32_t kVideoStrhLength = 140;
constexpr uint32_t kVideoStrhSuggestedBuffer = 144;
constexpr uint32_t kVideoSuperIndex = 220;   // data of the "JUNK" chunk at 212
constexpr uint32_t kTextSuperIndex = 4436;   // data of the "JUNK" chunk at 4428
constexpr uint32_t kAudioSuperIndex = 8666;  // data of the "JUNK" chunk at 8658
constexpr uint32_t kMoviSize = 8950;
constexpr uint32_t kMoviFourccOffset = 8954;
constexpr uint32_t kStreamLists = 3;

constexpr uint32_t kIndexHeaderSize = 32;  // of a standard index chunk, its chunk header included
constexpr uint32_t kSuperHeaderSize = 24;
constexpr uint32_t kEntrySize = 16;
constexpr uint32_t kKeyFlag = 0x10;
// Marks a frame that is not a key frame in the top bit of its 32-bit size, so 1000 bytes become
// 0x800003E8 and sizes must stay below this bit.
constexpr uint32_t kNotKeyBit = 0x80000000u;

// Fills the image front to back without bounds checks, so the vector must have its full size
// beforehand.
class HeaderBuilder {
 public:
  explicit HeaderBuilder(std::vector<uint8_t>& image) : image_(image) {}
  HeaderBuilder& Tag(const char (&s)[5]) { return U32(MakeFourCc(s)); }
  HeaderBuilder& U32(uint32_t v) {
    base::StoreLe32(&image_[at_], v);
    at_ += 4;
    return *this;
  }
  HeaderBuilder& U16(uint16_t v) {
    base::StoreLe16(&image_[at_], v);
    at_ += 2;
    return *this;
  }
  HeaderBuilder& Zeros(uint32_t n) {
    at_ += n;  // the image starts zeroed
    return *this;
  }
  uint32_t At() const { return at_; }

 private:
  std::vector<uint8_t>& image_;
  uint32_t at_ = 0;
};

}  // namespace

const char* AviWriteResultText(AviWriteResult result) {
  switch (result) {
    case AviWriteResult::kOk:
      return "The frame was written.";
    case AviWriteResult::kNotOpen:
      return "The AVI file could not be created.";
    case AviWriteResult::kFrameLimit:
      return "The AVI file holds its largest number of frames (131,072); the frames after them were not written.";
    case AviWriteResult::kSizeLimit:
      return "The AVI file has reached its largest size (4 GB); the frames after it were not written.";
    case AviWriteResult::kWriteFailed:
      return "Writing the AVI file failed (the disk may be full); the file is incomplete.";
    case AviWriteResult::kBadFrame:
      return "The frame has no data or is too large for an AVI chunk.";
  }
  return "Unknown AVI writer result.";
}

COdmlAviWriter::COdmlAviWriter(const std::string& path, const AviWriterConfig& config)
    : COdmlAviWriter(std::make_unique<CFile64>(), path, config) {}

COdmlAviWriter::COdmlAviWriter(std::unique_ptr<CFile64> file, const std::string& path, const AviWriterConfig& config,
                               uint64_t maxFileSize)
    : file_(std::move(file)), path_(path), maxFileSize_(std::min(maxFileSize, kMaxFileSize)) {
  BuildHeader(config);
  InitManager(managers_[0], MakeFourCc("00dc"), kVideoSuperEntries, kVideoSuperIndex);
  InitManager(managers_[1], MakeFourCc("01dc"), 256, kTextSuperIndex);
  InitManager(managers_[2], MakeFourCc("02wb"), 16, kAudioSuperIndex);
  if (file_ && file_->Create(path) && WriteAt(0, header_.data(), header_.size())) {
    open_ = true;
  } else {
    if (file_) file_->Close();
    // A failed header write has already recorded kWriteFailed; kNotOpen replaces it, so all
    // failures to create the file look alike to the caller.
    failure_ = AviWriteResult::kNotOpen;
  }
}

COdmlAviWriter::~COdmlAviWriter() {
  if (open_) Close();
}

// The fields must be written in exactly this order and width, because the offset constants above
// address them later. List and chunk sizes are literals that count their contents: the video
// list's 4244 is 4 for "strl", 64 for "strh", 48 for "strf" and 4128 for "JUNK", chunk headers
// included.
void COdmlAviWriter::BuildHeader(const AviWriterConfig& c) {
  header_.assign(kHeaderSize, 0);
  const uint32_t imageSize = c.width * c.height * 3;
  HeaderBuilder b(header_);
  b.Tag("RIFF").U32(0).Tag("AVI ");
  b.Tag("LIST").U32(8926).Tag("hdrl");
  // Main header. The stream count is that of the stream lists below.
  b.Tag("avih").U32(56).U32(33333).U32(100000).U32(0).U32(0x10010).U32(0).U32(0).U32(kStreamLists).U32(0);
  b.U32(c.width).U32(c.height).Zeros(16);
  // Video stream.
  b.Tag("LIST").U32(4244).Tag("strl");
  b.Tag("strh").U32(56).Tag("vids").U32(0).U32(0).U16(0).U16(0).U32(0).U32(c.scale).U32(c.rate).U32(0).U32(0);
  b.U32(0).U32(10000).U32(0).Zeros(8);
  b.Tag("strf").U32(40).U32(40).U32(c.width).U32(c.height).U16(1).U16(24).U32(c.videoFourcc).U32(imageSize);
  b.Zeros(16);
  // Room for the stream's super index: 24 header bytes and 256 entries of 16 make 4120. The
  // leading 4 is the entry size in 32-bit words.
  b.Tag("JUNK").U32(4120).U16(4).Zeros(2).U32(0).Tag("00dc").Zeros(12).Zeros(256 * kEntrySize);
  // Text stream.
  b.Tag("LIST").U32(4208).Tag("strl");
  b.Tag("strh").U32(56).Tag("txts").Tag("DRAW").U32(0).U16(0).U16(0).U32(0).U32(c.scale).U32(c.rate).Zeros(28);
  b.Tag("strf").U32(4).U32(0);
  b.Tag("JUNK").U32(4120).U16(4).Zeros(2).U32(0).Tag("01dc").Zeros(12).Zeros(256 * kEntrySize);
  // Audio stream.
  b.Tag("LIST").U32(382).Tag("strl");
  b.Tag("strh").U32(56).Tag("auds").U32(0).U32(0).U16(0).U16(0).U32(0).U32(1).U32(c.audioSampleRate).U32(0).U32(0);
  b.U32(0).U32(0).U32(1).Zeros(8);
  b.Tag("strf").U32(18).U16(uint16_t(c.audioFormatTag)).U16(1).U32(c.audioSampleRate).U32(c.audioSampleRate);
  b.U16(1).U16(uint16_t(c.audioBitsPerSample)).U16(0);
  b.Tag("JUNK").U32(280).U16(4).Zeros(2).U32(0).Tag("02wb").Zeros(12).Zeros(16 * kEntrySize);
  b.Tag("LIST").U32(4).Tag("movi");
}

void COdmlAviWriter::InitManager(IndexManager& manager, uint32_t chunkId, uint32_t capacity, uint32_t superOffset) {
  manager.chunkId = chunkId;
  manager.superCapacity = capacity;
  manager.superOffset = superOffset;
  manager.image.assign(kIndexChunkSize, 0);
}

uint32_t COdmlAviWriter::Header32(uint32_t offset) const { return base::LoadLe32(&header_[offset]); }
void COdmlAviWriter::SetHeader32(uint32_t offset, uint32_t value) { base::StoreLe32(&header_[offset], value); }

void COdmlAviWriter::SetVideoRate(uint32_t rate) {
  SetHeader32(kVideoRateOffset, rate);
  headerDirty_ = true;
}

AviWriteResult COdmlAviWriter::Fail() {
  if (failure_ == AviWriteResult::kOk) failure_ = AviWriteResult::kWriteFailed;
  return AviWriteResult::kWriteFailed;
}

bool COdmlAviWriter::WriteAt(uint64_t position, const void* data, size_t size) {
  if (!file_->Seek(int64_t(position)) || !file_->Write(data, size)) {
    Fail();
    return false;
  }
  return true;
}

// Reports an earlier failure even when this write succeeds. After a failed write headerDirty_
// stays set, so Close tries again.
AviWriteResult COdmlAviWriter::WriteHeader() {
  if (!headerDirty_) return failure_ == AviWriteResult::kOk ? AviWriteResult::kOk : AviWriteResult::kWriteFailed;
  if (!WriteAt(0, header_.data(), header_.size())) return AviWriteResult::kWriteFailed;
  headerDirty_ = false;
  return failure_ == AviWriteResult::kOk ? AviWriteResult::kOk : AviWriteResult::kWriteFailed;
}

// A negative chunkNumber means the stream has no index chunk yet. The whole image is rewritten
// over the place that StartChunk reserved for it.
bool COdmlAviWriter::FlushChunk(IndexManager& manager) {
  if (!manager.dirty || manager.chunkNumber < 0) return true;
  if (!WriteAt(manager.chunkOffsets[size_t(manager.chunkNumber)], manager.image.data(), manager.image.size()))
    return false;
  manager.dirty = false;
  return true;
}

// A new standard-index chunk at the write position, entered in the super
// index; the header is rewritten so that the file on disk names it.
bool COdmlAviWriter::StartChunk(IndexManager& manager) {
  const uint32_t n = uint32_t(manager.chunkNumber + 1);
  uint8_t* super = &header_[manager.superOffset];
  uint8_t* entry = super + kSuperHeaderSize + n * kEntrySize;
  base::StoreLe64(entry, writePosition_);
  base::StoreLe32(entry + 8, kIndexChunkSize - 8);
  base::StoreLe32(entry + 12, 0);
  base::StoreLe32(super + 4, n + 1);
  moviSize_ += kIndexChunkSize;
  SetHeader32(kMoviSize, moviSize_);
  headerDirty_ = true;

  // The image is reused for the new chunk, so the caller must have flushed the previous one. Bytes
  // 20 to 27, the base offset of the index, stay zero, which makes the entry offsets absolute file
  // positions.
  std::fill(manager.image.begin(), manager.image.end(), 0);
  uint8_t* image = manager.image.data();
  base::StoreLe32(image, MakeFourCc("ix00"));
  base::StoreLe32(image + 4, kIndexChunkSize - 8);
  base::StoreLe16(image + 8, 4);
  image[10] = 0;  // sub-type
  image[11] = 1;  // index of chunks
  base::StoreLe32(image + 16, manager.chunkId);
  manager.chunkNumber = int(n);
  manager.chunkOffsets.push_back(writePosition_);
  manager.dirty = false;
  if (WriteHeader() != AviWriteResult::kOk) return false;
  if (!WriteAt(writePosition_, image, kIndexChunkSize)) return false;
  writePosition_ += kIndexChunkSize;
  return true;
}

AviWriteResult COdmlAviWriter::WriteVideoChunk(const void* data, uint32_t size, const uint8_t* tag, bool key) {
  if (!open_) return AviWriteResult::kNotOpen;
  if (failure_ != AviWriteResult::kOk) return AviWriteResult::kWriteFailed;
  // An empty frame may come with null data; it becomes a bare 8-byte chunk header.
  if ((data == nullptr && size != 0) || size >= kNotKeyBit) return AviWriteResult::kBadFrame;
  if (frames_ >= kMaxVideoFrames) return AviWriteResult::kFrameLimit;

  IndexManager& video = managers_[0];
  const uint32_t inChunk = video.chunkNumber < 0 ? 0 : base::LoadLe32(&video.image[12]);
  const bool newChunk = video.chunkNumber < 0 || inChunk == kEntriesPerChunk;
  // Header, data and padding to an even length: sizes 5 and 6 both take 14 bytes.
  const uint64_t padded = (uint64_t(size) + 8 + 1) & ~uint64_t(1);
  // Room for the frame, a new index chunk before it, and the "idx1" of every
  // frame at the close: a file that ends there still fits its 32-bit offsets.
  const uint64_t end =
      writePosition_ + (newChunk ? kIndexChunkSize : 0) + padded + 8 + uint64_t(kEntrySize) * (frames_ + 1);
  // Nothing has been written and failure_ stays untouched, so the file can still be closed
  // normally, and a smaller frame may still fit.
  if (end > maxFileSize_) return AviWriteResult::kSizeLimit;

  if (newChunk) {
    if (!FlushChunk(video) || !StartChunk(video)) return AviWriteResult::kWriteFailed;
  }
  // The frame: chunk header, data and the pad byte of an odd size.
  uint8_t chunkHeader[8];
  base::StoreLe32(chunkHeader, MakeFourCc("00dc"));
  base::StoreLe32(chunkHeader + 4, size);
  const uint8_t pad = 0;
  // The counts and indexes below change only after the whole frame is written, and writePosition_
  // with them. A partial frame thus stays uncounted, and if earlier frames exist, Close starts
  // "idx1" at the same place.
  if (!WriteAt(writePosition_, chunkHeader, 8) || !file_->Write(data, size) || ((size & 1) && !file_->Write(&pad, 1)))
    return Fail();
  const uint32_t dataOffset = uint32_t(writePosition_ + 8);
  const uint32_t sizeAndFlag = key ? size : (size | kNotKeyBit);

  // Its entry in the current standard index and in the super index.
  const uint32_t slot = base::LoadLe32(&video.image[12]);
  uint8_t* entry = &video.image[kIndexHeaderSize + slot * kEntrySize];
  base::StoreLe32(entry, dataOffset);
  base::StoreLe32(entry + 4, sizeAndFlag);
  if (tag) std::memcpy(entry + 8, tag, 8);
  base::StoreLe32(&video.image[12], slot + 1);
  uint8_t* super = &header_[video.superOffset + kSuperHeaderSize + uint32_t(video.chunkNumber) * kEntrySize];
  base::StoreLe32(super + 12, base::LoadLe32(super + 12) + 1);
  video.dirty = true;
  entries_.push_back({dataOffset, sizeAndFlag});

  ++frames_;
  SetHeader32(kAvihTotalFrames, frames_);
  SetHeader32(kVideoStrhLength, frames_);
  moviSize_ += uint32_t(padded);
  SetHeader32(kMoviSize, moviSize_);
  // Tracks the largest chunk so far, with its 8-byte header and pad byte.
  if (padded > Header32(kAvihSuggestedBuffer)) {
    SetHeader32(kAvihSuggestedBuffer, uint32_t(padded));
    SetHeader32(kVideoStrhSuggestedBuffer, uint32_t(padded));
  }
  headerDirty_ = true;
  writePosition_ += padded;
  dataWritten_ = true;

  // Every 32 frames of a chunk the header and the index go to disk, so after an interrupted run
  // the indexes there lack only the latest frames. The frame is already counted when a failure
  // here is returned.
  if ((slot + 1) % 32 == 0) {
    if (WriteHeader() != AviWriteResult::kOk || !FlushChunk(video)) return AviWriteResult::kWriteFailed;
  }
  return AviWriteResult::kOk;
}

// "idx1": one entry per video frame (the other streams hold none), offsets
// from the "movi" FOURCC.
bool COdmlAviWriter::WriteIdx1() {
  const uint64_t start = writePosition_;
  std::vector<uint8_t> block;
  block.reserve(4096 * kEntrySize);
  // Leaves 8 bytes for the chunk header, which is written last, once the entries are in place.
  if (!file_->Seek(int64_t(start + 8))) {
    Fail();
    return false;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    uint8_t e[kEntrySize];
    base::StoreLe32(e, MakeFourCc("00dc"));
    base::StoreLe32(e + 4, (entries_[i].sizeAndFlag & kNotKeyBit) ? 0 : kKeyFlag);
    // Turns the absolute data offset into the chunk header's distance from "movi": a chunk at
    // 20000 has its data at 20008, and 20008 - 8962 = 11046 = 20000 - 8954.
    base::StoreLe32(e + 8, entries_[i].dataOffset - (kMoviFourccOffset + 8));
    base::StoreLe32(e + 12, entries_[i].sizeAndFlag & ~kNotKeyBit);
    block.insert(block.end(), e, e + kEntrySize);
    if (block.size() == block.capacity() || i + 1 == entries_.size()) {
      if (!file_->Write(block.data(), block.size())) {
        Fail();
        return false;
      }
      block.clear();
    }
  }
  uint8_t chunkHeader[8];
  const uint32_t bytes = uint32_t(entries_.size() * kEntrySize);
  base::StoreLe32(chunkHeader, MakeFourCc("idx1"));
  base::StoreLe32(chunkHeader + 4, bytes);
  if (!WriteAt(start, chunkHeader, 8)) return false;
  writePosition_ = start + 8 + bytes;
  return true;
}

AviWriteResult COdmlAviWriter::Close() {
  // A second call, or one after a failed creation, only returns the stored result.
  if (!open_) return failure_ == AviWriteResult::kOk ? AviWriteResult::kOk : failure_;
  // Everything is attempted even after a failure: the header rewrite needs no
  // new room, and the more of the file is right the more of it can be read.
  for (IndexManager& manager : managers_) FlushChunk(manager);
  if (dataWritten_) WriteIdx1();
  // Must follow WriteIdx1, which moves writePosition_ past the index; if that fails, the position
  // stays at the end of the frames. The RIFF size leaves out its own 8 header bytes.
  SetHeader32(kRiffSize, uint32_t(writePosition_ - 8));
  headerDirty_ = true;
  WriteHeader();
  if (!file_->Close()) Fail();
  open_ = false;
  return failure_ == AviWriteResult::kOk ? AviWriteResult::kOk : AviWriteResult::kWriteFailed;
}

}  // namespace enhancer
