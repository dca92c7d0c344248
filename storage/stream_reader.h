// CStreamReader: reads one stream (four channels) of the selected event of a
// recorder disk second by second and cuts its MPEG-4 video into frames (one
// VOP each, the 29-byte VOL header in front), following a frame that runs
// over the end of a second into the next, and de-interleaves the ADPCM audio
// at the start of each second.
//
// The video of an event is one byte stream: each second's sectors hold a
// 512-byte lead block (kind 3), the audio region (when the event has one),
// then stream bytes. A frame runs from its VOP start code 00 00 01 B6 to the
// next 00 00 01 B6 or 00 00 01 B2, or to the end of the event's data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/disk_layout.h"
#include "storage/vol_header.h"

namespace storage {

class CPhysicalDisk;

constexpr size_t kMaxVopBytes = 127999;          // a frame never reaches 128,000 bytes
constexpr size_t kAudioBlockChannelBytes = 255;  // one channel's part of a 1,024-byte block
constexpr uint32_t kPlayerRefillSectors = 42;
constexpr uint32_t kBackupRefillSectors = 43;

struct FrameRequest {
  uint8_t* buffer = nullptr;      // receives the VOL header (29 bytes), then the VOP
  size_t capacity = 0;            // bytes at buffer; a frame that does not fit is skipped
  bool keyOnly = false;           // take only key VOPs when a new frame starts
  int audioChannel = -1;          // -1: skip audio; else the channel (mod 4) whose audio goes to audioOut[0]
  bool allAudioChannels = false;  // backup form: all four channels, audioOut[c] each
  uint8_t* audioOut[4] = {nullptr, nullptr, nullptr, nullptr};
  size_t audioCapacity = 0;  // bytes at each audioOut
};

struct FrameResult {
  int channel = 0;          // stream channel 0..3
  size_t length = 0;        // VOL header + VOP
  uint32_t second = 0;      // index second in which the frame starts
  bool audioValid = false;  // audio of a new second was delivered with this frame
};

struct StreamBinding {
  CPhysicalDisk* disk = nullptr;
  int kind = 0;
  int stream = 0;       // within the event, 0..3
  uint32_t length = 0;  // index seconds
  bool audioRegion = false;
  bool halfRate = false;
  std::vector<uint32_t> secondIndex;  // kinds 1, 2: length + 1 sector numbers
  uint64_t recordsSector = 0;         // kind 3: first sector of the per-second records
  uint32_t recordBytes = 0;           // kind 3: bytes per second record (all streams)
  uint32_t streamCount = 0;           // kind 3
  VolHeader vol{};
};

class CStreamReader {
 public:
  explicit CStreamReader(uint32_t refillSectors = kPlayerRefillSectors);
  ~CStreamReader();
  CStreamReader(const CStreamReader&) = delete;
  CStreamReader& operator=(const CStreamReader&) = delete;

  void Bind(StreamBinding binding);
  void Unbind();
  bool IsBound() const { return bound_; }

  // Positions at the start of index second s. False when s is not below the
  // event length or the second's sectors are unreadable (none, or more than
  // the 15,376,384-byte window).
  bool SeekToSecond(uint32_t s);

  // The next frame of the stream: 1 with a frame, 0 when none can be read
  // from here on (end of the event, or a failed read).
  int ReadFrame(const FrameRequest& request, FrameResult& result);

  // Forgets a frame start carried over from the previous call (after a seek
  // done elsewhere, as the backup preview does).
  void ResetCarry();

  uint32_t CurrentSecond() const { return current_; }
  uint32_t FramesSinceSeek() const { return framesSinceSeek_; }
  const VolHeader& Vol() const { return binding_.vol; }

  // The byte after a VOP start code (p points at 00 00 01 B6) is below 64.
  static bool IsKeyVop(const uint8_t* p) { return p[4] < 64; }

 private:
  enum class Scan { Searching, SearchingCode, VopFirstByte, InFrame, InFrameCode };
  enum class Avail { Ready, End, Failed };

  bool LocateSecond(uint32_t s);
  bool Refill();
  bool LoadAtLeast(size_t bytes);
  Avail MakeAvailable(const FrameRequest& request, FrameResult& result);
  void PrepareSecond(const FrameRequest& request, FrameResult& result);
  bool CopyAudio(uint8_t* out, size_t capacity, int channel, size_t regionStart, int blocks);
  void Consumed(size_t from, size_t to);

  uint32_t refillSectors_;
  bool bound_ = false;
  StreamBinding binding_;
  std::unique_ptr<uint8_t[]> window_;  // one second of the stream
  size_t windowBytes_ = 0;

  // Current second.
  bool secondValid_ = false;
  bool prepared_ = false;
  uint32_t current_ = 0;
  uint64_t nextSector_ = 0;
  uint64_t endSector_ = 0;
  size_t secondBytes_ = 0;
  size_t loaded_ = 0;
  size_t pos_ = 0;

  // Scanner, continuous across seconds.
  Scan scan_ = Scan::Searching;
  uint8_t last1_ = 0xFF, last2_ = 0xFF;  // the two stream bytes before pos_
  int rotation_ = 0;
  bool rotationResetPending_ = true;
  uint32_t framesSinceSeek_ = 0;
};

}  // namespace storage
