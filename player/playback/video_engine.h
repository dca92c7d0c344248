// What the video window needs of a playback engine.
#pragma once

#include "player/playback/tile_layout.h"

namespace player {

class IVideoEngine {
 public:
  virtual ~IVideoEngine() = default;
  virtual bool IsOpened() const = 0;
  virtual bool IsExporting() const = 0;
  virtual LayoutKind Layout() const = 0;
  virtual int Cells() const = 0;
  virtual int PageStart() const = 0;
  virtual int Selected() const = 0;
  virtual bool Present(int channel) const = 0;
  virtual const TileRects& Tiles() const = 0;
  virtual bool SelectChannel(int channel) = 0;
  virtual void SetLayout(LayoutKind kind) = 0;
  virtual void ComputeTileRects() = 0;
  virtual void Repaint() = 0;
};

}  // namespace player
