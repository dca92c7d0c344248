/*
 * Turns clicks into selection and layout changes on the engine passed in. A hit test over the
 * present channels finds the tile: a button-down selects it on the page, and a double click shows
 * it in One. A double click in One goes back to the remembered layout, with zoomChannel_ as the
 * channel to select there.
 */
#include "player/playback/video_window_logic.h"

namespace player {

namespace {

ChannelFlags PresenceOf(const IVideoEngine& engine) {
  ChannelFlags p{};
  for (int ch = 0; ch < kChannelCount; ++ch) p[ch] = engine.Present(ch);
  return p;
}

}  // namespace

bool VideoWindowLogic::LeftButtonDown(IVideoEngine* engine, int x, int y) {
  if (!engine || engine->IsExporting() || engine->Layout() == LayoutKind::One) return false;
  const int t = HitTestTile(engine->Tiles(), engine->Cells(), engine->PageStart(), PresenceOf(*engine), x, y);
  if (t < 0) return false;
  // Only the selection moves: Windows sends a button-down before every
  // double click, which must find the same tiles where the user saw them.
  zoomChannel_ = engine->Selected();
  engine->SelectOnPage(ChannelOfTile(t, engine->PageStart()));
  engine->Repaint();
  return true;
}

bool VideoWindowLogic::LeftDoubleClick(IVideoEngine* engine, int x, int y) {
  if (!engine || !engine->IsOpened() || engine->IsExporting()) return false;
  if (engine->Layout() != LayoutKind::One) {
    const int t = HitTestTile(engine->Tiles(), engine->Cells(), engine->PageStart(), PresenceOf(*engine), x, y);
    if (t >= 0) {
      zoomChannel_ = engine->Selected();
      // The channel is worked out from the old page start before the selection moves it.
      engine->SelectChannel(ChannelOfTile(t, engine->PageStart()));
      engine->SetLayout(LayoutKind::One);
    }
  } else if (rememberedLayout_ != 0) {
    // LayoutKind::One is itself 0, so this branch is not reached when One is the remembered layout
    // and the double click then changes nothing.
    engine->SelectChannel(zoomChannel_);
    engine->SetLayout(LayoutFromInt(rememberedLayout_));
  }
  return true;
}

}  // namespace player
