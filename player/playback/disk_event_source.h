// What the recorder-disk engine needs from the disk database: the selected
// event, its channels, its per-second positioning and its frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/playback/player_time.h"

namespace player {

struct DiskFrameRead {
  uint32_t length = 0;      // frame bytes including the 29-byte stream header
  int outChannel = 0;       // channel within the reader's stream (0..3)
  bool audioValid = false;  // audio of the asked channel was read with this frame
};

class IDiskEventSource {
 public:
  virtual ~IDiskEventSource() = default;
  virtual bool SelectEvent(int index) = 0;
  virtual int DiskKind() const = 0;
  virtual float EventFrameRate() const = 0;
  virtual bool IsHalfRateEvent() const = 0;
  virtual bool HasVideo(int channel) const = 0;
  virtual bool HasAudio(int channel) const = 0;
  virtual int FrameWidth(int channel) const = 0;
  virtual int FrameHeight(int channel) const = 0;
  virtual bool SeekToSecond(int second) = 0;
  // Forgets frames split over a second boundary in all stream readers.
  virtual void ClearPendingFrames() = 0;
  // 1 with a frame (the 29-byte stream header, then the frame, at `buffer`),
  // 0 when the stream has no more frames, -1 when the channel has no stream.
  virtual int ReadFrame(int channel, uint8_t* buffer, size_t capacity, bool keyOnly, int audioChannel,
                        uint8_t* audioOut, size_t audioCapacity, DiskFrameRead& out) = 0;
  virtual int CurrentSecond(int stream) const = 0;
  virtual int EventLength() const = 0;
  virtual storage::FileTime EventStartTime() const = 0;
  // The selected event's segment-gap table (1,801 values) or null.
  virtual const int32_t* SegmentGaps() const = 0;
};

}  // namespace player
