// What the video window, the playback context and the commands on the shown
// picture need of a playback engine.
#pragma once

#include "player/playback/player_time.h"
#include "player/playback/tile_view.h"

namespace player {

class IVideoEngine {
 public:
  virtual ~IVideoEngine() = default;
  virtual bool IsOpened() const = 0;
  virtual bool IsExporting() const = 0;
  virtual const TileView& View() const = 0;
  // The channel has video or audio in the open source.
  virtual bool Present(int channel) const = 0;
  // The channel's last decoded picture, or nothing.
  virtual TilePicture Picture(int channel) const = 0;
  // The time the engine shows on its panel.
  virtual storage::SystemTime ShownTime() const = 0;
  // Selects a channel and moves the page to it (channel and layout buttons).
  virtual bool SelectChannel(int channel) = 0;
  // Selects a channel shown on the page without moving the page (a click on
  // its tile).
  virtual bool SelectOnPage(int channel) = 0;
  virtual void SetLayout(LayoutKind kind) = 0;
  virtual void ComputeTileRects() = 0;
  virtual void Repaint() = 0;
  virtual void Pause() = 0;
  // Stops the timer and waits for a running tick; the engine is closed after.
  virtual void Shutdown() = 0;

  // The view's state.
  LayoutKind Layout() const { return View().Layout(); }
  int Cells() const { return View().Cells(); }
  int PageStart() const { return View().PageStart(); }
  int Selected() const { return View().Selected(); }
  const TileRects& Tiles() const { return View().Tiles(); }
  int WindowWidth() const { return View().WindowWidth(); }
  int WindowHeight() const { return View().WindowHeight(); }
  int ComposedWidth() const { return View().ComposedWidth(); }
  int ComposedHeight() const { return View().ComposedHeight(); }
  const TileRects& ComposedTiles() const { return View().ComposedTiles(); }
};

}  // namespace player
