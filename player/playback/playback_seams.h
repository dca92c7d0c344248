// The boundaries of the playback engines: where they read frames, decode,
// draw, show the panel and keep time. The player program plugs in the disk
// database, the record files, DirectDraw and the multimedia timer; tests plug
// in fakes and drive ticks by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "player/playback/player_time.h"
#include "player/playback/tile_layout.h"

namespace player {

// A periodic timer. Stop() returns only when no tick is running any more,
// except when called from the tick itself.
class IPlaybackTimer {
 public:
  virtual ~IPlaybackTimer() = default;
  virtual bool Start(unsigned periodMs, unsigned resolutionMs, std::function<void()> tick) = 0;
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// The time and speed panel, the position slider with its A-B markers and the
// message box of the main window.
class IPlayerPanel {
 public:
  virtual ~IPlayerPanel() = default;
  virtual void DrawTimeAndSpeed(const storage::SystemTime& time, float speed) = 0;
  virtual int SliderRange() const = 0;
  virtual void DrawPositionKnob(int position) = 0;
  virtual int GetKnobOffset() const = 0;
  virtual void SetMarkerA(int offset) = 0;
  virtual void SetMarkerB(int offset) = 0;
  virtual void ClearMarkers() = 0;
  // Shows the numbered line of the player's tooltip file in a message box.
  virtual void ShowTooltipLine(int line) = 0;
};

// One tile to draw. `rect` is in the video window's client coordinates, as
// its clicks are; `frame` is a
// YUY2 picture of width x height (already checked against the buffer), or
// null for an empty tile.
struct TileDraw {
  int channel = 0;
  TileRect rect;
  const uint8_t* frame = nullptr;
  int width = 0;
  int height = 0;
  bool selected = false;
  uint32_t emptyColour = 0;  // 0x00RRGGBB
};

class ITileOutput {
 public:
  virtual ~ITileOutput() = default;
  // Size of the video window's client area, which the tiles cover.
  virtual bool GetClientSize(int& width, int& height) = 0;
  // Outer size of the video window (its window rectangle): the size of a
  // composed picture of the view (snapshot, print, export).
  virtual bool GetWindowSize(int& width, int& height) = 0;
  // Returns false when nothing could be drawn (no surfaces).
  virtual bool DrawTile(const TileDraw& tile) = 0;
};

// Per-channel video decoders (MPEG-4 in, YUY2 out).
class IChannelDecoders {
 public:
  virtual ~IChannelDecoders() = default;
  virtual bool Open(int channel, int width, int height) = 0;
  virtual void Close(int channel) = 0;
  virtual bool Decode(int channel, const uint8_t* data, size_t length, uint8_t* out, size_t outCapacity, int width,
                      int height) = 0;
};

// IMA ADPCM: one set of 16 blocks to 16-bit PCM; returns bytes written.
class IAudioBlockDecoder {
 public:
  virtual ~IAudioBlockDecoder() = default;
  virtual size_t DecodeSet(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity) = 0;
};

// The picture sizes the player's buffers hold.
constexpr int kMaxFrameWidth = 720;
constexpr int kMaxFrameHeight = 576;
constexpr size_t kCompressedFrameBytes = 128000;
constexpr size_t kDecodedFrameBytes = 1244160;  // 720 x 576 x 3
constexpr size_t kAudioInputBytes = 256000;
constexpr size_t kAudioOutputBytes = 32400;
constexpr size_t kVolHeaderBytes = 29;

inline bool IsPlayableFrameSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxFrameWidth && height <= kMaxFrameHeight;
}

}  // namespace player
