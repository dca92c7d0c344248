#include "player/playback/playback_context.h"

#include <new>

#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"

namespace player {

CPlaybackContext::CPlaybackContext(std::unique_ptr<IWaveOutDevice> waveDevice) : waveOut_(std::move(waveDevice)) {}

void CPlaybackContext::StopAll(CHddPlayer* hdd, CDvrPlayer* dvr, const std::function<void()>& closeDisk) {
  if (hdd) hdd->Pause();
  if (dvr) dvr->Pause();
  if (hdd) hdd->Shutdown();
  if (dvr) dvr->Shutdown();
  waveOut_.Close();
  if (closeDisk) closeDisk();
}

bool CPlaybackContext::ComposeView(ActiveSource source, CHddPlayer* hdd, CDvrPlayer* dvr, std::vector<uint8_t>& image,
                                   int& width, int& height, uint32_t fillRgb) {
  ComposeInput in;
  if (source == ActiveSource::RecorderDisk && hdd && hdd->IsOpened()) {
    in.width = hdd->WindowWidth();
    in.height = hdd->WindowHeight();
    in.layout = hdd->Layout();
    in.pageStart = hdd->Layout() == LayoutKind::One ? hdd->Selected() : hdd->PageStart();
    in.cells = hdd->Cells();
    in.tiles = hdd->Tiles();
    for (int ch = 0; ch < kChannelCount; ++ch) {
      in.frames[ch] = hdd->Buffers().Decoded(ch);
      hdd->FrameSize(ch, in.frameWidth[ch], in.frameHeight[ch]);
    }
  } else if (source == ActiveSource::RecordFolder && dvr && dvr->IsOpened()) {
    in.width = dvr->WindowWidth();
    in.height = dvr->WindowHeight();
    in.layout = dvr->Layout();
    in.pageStart = dvr->Layout() == LayoutKind::One ? dvr->Selected() : dvr->PageStart();
    in.cells = dvr->Cells();
    in.tiles = dvr->Tiles();
    for (int ch = 0; ch < kChannelCount; ++ch) {
      // A channel without a frame read yet keeps the fill colour.
      if (!dvr->Present(ch)) continue;
      in.frames[ch] = dvr->Buffers().Decoded(ch);
      in.frameWidth[ch] = dvr->LastFrame(ch).width;
      in.frameHeight[ch] = dvr->LastFrame(ch).height;
    }
  } else {
    return false;
  }
  if (in.width <= 0 || in.height <= 0) return false;
  try {
    image.assign(static_cast<size_t>(in.width) * in.height * 3, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = in.width;
  height = in.height;
  return ComposeTiles(in, image.data(), image.size(), fillRgb);
}

}  // namespace player
