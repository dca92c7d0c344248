// What the record-folder engine needs from the hourly record files of its
// 16 channels.
#pragma once

#include <cstdint>
#include <string>

#include "storage/file_time.h"
#include "storage/frame_info.h"

namespace player {

// The fields of a frame descriptor the engine uses, with the caller's
// payload buffer.
struct PlayerFrame {
  int32_t channel = 0;
  int32_t type = 0;  // 16 key video, 32 other video, 48 audio
  int32_t width = 0;
  int32_t height = 0;
  storage::FileTime time;
  uint32_t codecTag = 0;
  uint32_t length = 0;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
};

constexpr int32_t kFrameKeyVideo = 16;
constexpr int32_t kFrameVideo = 32;
constexpr int32_t kFrameAudio = 48;
// Audio records tagged 'INT$' carry mu-law samples; 9 is IMA ADPCM.
constexpr uint32_t kCodecTagMuLaw = storage::kCodecTagMpeg4;

class IRecordFolderSource {
 public:
  virtual ~IRecordFolderSource() = default;
  virtual bool Open(int channel, const std::string& path) = 0;
  virtual void Close(int channel) = 0;
  virtual bool ReadNextRecord(int channel, PlayerFrame& frame, bool withPayload) = 0;
  virtual bool ReadPrevKeyFrame(int channel, PlayerFrame& frame) = 0;
  virtual bool ReadNextKeyFrame(int channel, PlayerFrame& frame) = 0;
  virtual bool ReadFirstRecord(int channel, PlayerFrame& frame) = 0;
  virtual bool ReadLastRecord(int channel, PlayerFrame& frame) = 0;
  // The first key record not earlier than t, else the last one.
  virtual bool SeekToTime(int channel, storage::FileTime t, PlayerFrame& frame) = 0;
  virtual storage::FileTime FirstTime(int channel) const = 0;
  virtual storage::FileTime LastTime(int channel) const = 0;
};

// "<root>\YYYY_MM_DD\ChannelNN\YYYYMMDD-HH.dvr" for channel 0..15 (folder
// number channel + 1, the platform's separator); empty when the result would
// not fit a Windows path.
std::string BuildChannelHourPath(const std::string& root, int year, int month, int day, int hour, int channel);

}  // namespace player
