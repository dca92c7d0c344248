/*
 * Lets two engines share one set of playback resources and finds the engine for a given source.
 * SharedServices hands out pointers to the context's own members, so the context must stay alive
 * while an engine uses them. The engine pointers are borrowed in turn and stay null until
 * SetEngine registers them. ComposeView gathers an engine's layout and pictures and passes them to
 * ComposeTiles.
 */
#include "player/playback/playback_context.h"

#include <new>

namespace player {

CPlaybackContext::CPlaybackContext(std::unique_ptr<IWaveOutDevice> waveDevice) : waveOut_(std::move(waveDevice)) {}

void CPlaybackContext::SetEngine(ActiveSource source, IVideoEngine* engine) {
  if (source == ActiveSource::RecorderDisk)
    diskEngine_ = engine;
  else if (source == ActiveSource::RecordFolder)
    folderEngine_ = engine;
}

IVideoEngine* CPlaybackContext::Engine(ActiveSource source) const {
  switch (source) {
    case ActiveSource::RecorderDisk:
      return diskEngine_;
    case ActiveSource::RecordFolder:
      return folderEngine_;
    default:
      return nullptr;
  }
}

EngineServices CPlaybackContext::SharedServices() {
  EngineServices s;
  s.waveOut = &waveOut_;
  s.buffers = &buffers_;
  s.soundOff = &soundOff_;
  s.workers = &workers_;
  return s;
}

void CPlaybackContext::StopAll(const std::function<void()>& closeDisk) {
  IVideoEngine* const engines[] = {diskEngine_, folderEngine_};
  for (IVideoEngine* e : engines)
    if (e) e->Pause();
  for (IVideoEngine* e : engines)
    if (e) e->Shutdown();
  waveOut_.Close();
  if (closeDisk) closeDisk();
}

bool CPlaybackContext::ComposeView(ActiveSource source, std::vector<uint8_t>& image, int& width, int& height,
                                   uint32_t fillRgb) {
  const IVideoEngine* engine = Engine(source);
  if (!engine || !engine->IsOpened()) return false;
  ComposeInput in;
  in.width = engine->ComposedWidth();
  in.height = engine->ComposedHeight();
  in.layout = engine->Layout();
  // The single layout has one tile, so the selected channel itself must be the start; the other
  // layouts use the engine's page.
  in.pageStart = engine->Layout() == LayoutKind::One ? engine->Selected() : engine->PageStart();
  in.cells = engine->Cells();
  in.tiles = engine->ComposedTiles();
  for (int ch = 0; ch < kChannelCount; ++ch) {
    // A channel without a picture keeps the fill colour.
    const TilePicture picture = engine->Picture(ch);
    in.frames[ch] = picture.frame;
    in.frameWidth[ch] = picture.width;
    in.frameHeight[ch] = picture.height;
  }
  if (in.width <= 0 || in.height <= 0) return false;
  try {
    // Three bytes a pixel, so 720 x 576 takes 1,244,160 bytes. The cast comes first to make the
    // whole product a size_t.
    image.assign(static_cast<size_t>(in.width) * in.height * 3, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set only after the allocation, so the earlier failures leave the caller's size as it was.
  width = in.width;
  height = in.height;
  return ComposeTiles(in, image.data(), image.size(), fillRgb);
}

}  // namespace player
