// The video window's clicks: selecting a tile, zooming a channel to the
// whole window and back, and leaving full screen.
#pragma once

#include "player/playback/video_engine.h"

namespace player {

class VideoWindowLogic {
 public:
  // Written by the main window whenever a layout button is pressed.
  void SetRememberedLayout(LayoutKind kind) { rememberedLayout_ = static_cast<int>(kind); }
  int RememberedLayout() const { return rememberedLayout_; }
  int ZoomChannel() const { return zoomChannel_; }

  // Engine: the active engine, or null. Returns true when something changed.
  bool LeftButtonDown(IVideoEngine* engine, int x, int y);
  // Returns true when the main window must refresh its channel buttons.
  bool LeftDoubleClick(IVideoEngine* engine, int x, int y);

 private:
  int rememberedLayout_ = 0;  // 0 until a layout button was pressed
  int zoomChannel_ = 0;
};

}  // namespace player
