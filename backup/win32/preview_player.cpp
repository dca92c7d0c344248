/*
 * Decodes one frame per channel of a disk event and draws the pictures as DirectDraw tiles. Open
 * selects the event and its layout, ShowFrames reads, decodes and draws the frames of one second,
 * and Repaint draws the kept pictures again without decoding. SetLayout has an effect only once
 * ShowFirstFrames has succeeded. The public calls take refresh_ for the shared state, and DrawTile
 * takes tile_ inside it, so the locks must keep that order.
 */
#include "backup/win32/preview_player.h"

#include <vfw.h>

#include <algorithm>

#include "framework/gdi.h"
#include "player/shared/win32/draw_channel_label.h"

namespace backup {

namespace {
const DWORD kRiff = mmioFOURCC('R', 'I', 'F', 'F');
const DWORD kYuy2 = mmioFOURCC('Y', 'U', 'Y', '2');
// YUY2 takes two bytes per pixel.
constexpr size_t kPictureBytes = size_t(kPreviewMaxWidth) * kPreviewMaxHeight * 2;
const COLORREF kEmptyTile = RGB(100, 0, 0);
}  // namespace

CPreviewPlayer::CPreviewPlayer() {
  for (auto& p : pictures_) p.assign(kPictureBytes, 0);
  for (auto& d : decoders_) d = std::make_unique<storage::CVideoDecoder>(kPictureBytes);
}

CPreviewPlayer::~CPreviewPlayer() {
  for (auto& d : decoders_) d->Close();
  if (renderer_) renderer_->Release();
}

void CPreviewPlayer::Clear() {
  std::lock_guard<std::mutex> lock(refresh_);
  // The database is borrowed, not owned; with the pointer null, ShowFrames and Repaint return at
  // once.
  database_ = nullptr;
  event_ = -1;
  loaded_ = false;
  hasPicture_.fill(false);
}

bool CPreviewPlayer::Open(HWND window, storage::CDiskDatabase* database, int event) {
  std::lock_guard<std::mutex> lock(refresh_);
  window_ = window;
  // Reset before the event is selected, so a failed Open leaves nothing of the former event to
  // draw.
  database_ = nullptr;
  loaded_ = false;
  hasPicture_.fill(false);
  if (!database || !database->SelectEvent(event)) return false;
  database_ = database;
  event_ = event;
  second_ = 0;
  tileCount_ = PreviewTileCount(database->Kind());
  layout_ = tileCount_ == 16 ? 2 : 1;
  // Decode opens a closed decoder with the current picture size, so closing them here lets the new
  // event have another size.
  for (auto& d : decoders_) d->Close();
  LayOut();
  return true;
}

void CPreviewPlayer::LayOut() {
  RECT client{};
  if (window_) ::GetClientRect(window_, &client);
  const int w = client.right, h = client.bottom;
  const int n = tileCount_ == 16 ? 4 : tileCount_ == 4 ? 2 : 1;
  for (int k = 0; k < 16; ++k) {
    const int r = k / n, c = k % n;
    // Multiplying before dividing makes neighbours share an edge and leaves no gap: a width of 350
    // in four columns gives edges 0, 87, 175, 262 and 350.
    tiles_[size_t(k)] = RECT{c * w / n, r * h / n, (c + 1) * w / n, (r + 1) * h / n};
  }
}

void CPreviewPlayer::PictureSize(int channel, int& width, int& height) const {
  width = database_->GetDecoderInputFormat().width;
  height = database_->GetDecoderInputFormat().height;
  const storage::StreamTable& t = database_->SelectedStreamTable();
  // On this disk kind one stream entry serves four channels, so channel 6 takes its size from
  // stream 1; otherwise the decoder input format applies.
  if (database_->Kind() == storage::kDiskKind3 && t.valid && size_t(channel / 4) < t.streams.size()) {
    width = t.streams[size_t(channel / 4)].width;
    height = t.streams[size_t(channel / 4)].height;
  }
}

bool CPreviewPlayer::Decode(int channel, const PreviewFrame& frame, int width, int height) {
  // A size the picture buffers cannot hold is not decoded.
  if (!frame.present || !PreviewSizeFits(width, height)) return false;
  storage::CVideoDecoder& d = *decoders_[size_t(channel)];
  // Opened at the first frame of a channel and kept open for later seconds, until the next Open
  // closes it.
  if (!d.IsOpen() && !d.Open(kRiff, storage::CVideoDecoder::XvidInputHeader(width, height, 3), kYuy2)) return false;
  return d.Decode(frame.data.data(), pictures_[size_t(channel)].data(), width, height, 16, DWORD(frame.data.size())) !=
         FALSE;
}

bool CPreviewPlayer::ShowFrames(uint32_t second) {
  std::lock_guard<std::mutex> lock(refresh_);
  if (!database_) return false;
  // A failed read leaves second_ and the kept pictures as they were.
  if (!ReadPreviewFrames(*database_, second, 16, frames_)) return false;
  second_ = second;
  for (int k = 0; k < tileCount_; ++k) {
    // Layout 0 shows the selected channel alone in tile 0; in the others the tile number is the
    // channel.
    const int channel = layout_ == 0 ? selectedChannel_ : k;
    if (layout_ == 0 && k > 0) break;
    int width = 0, height = 0;
    PictureSize(channel, width, height);
    // A channel without video or with a failed decode is marked empty, so its buffer is not drawn,
    // now or in Repaint.
    hasPicture_[size_t(channel)] =
        database_->HasVideo(channel) && Decode(channel, frames_[size_t(channel)], width, height);
    DrawTile(k, channel, hasPicture_[size_t(channel)] ? pictures_[size_t(channel)].data() : nullptr, width, height);
  }
  return true;
}

bool CPreviewPlayer::ShowFirstFrames() {
  loaded_ = ShowFrames(0);
  return loaded_;
}

void CPreviewPlayer::SetLayout(int layout, int channel) {
  if (!loaded_) return;
  {
    std::lock_guard<std::mutex> lock(refresh_);
    layout_ = std::clamp(layout, 0, 2);
    selectedChannel_ = std::clamp(channel, 0, 15);
    tileCount_ = layout_ == 0 ? 1 : layout_ == 1 ? 4 : 16;
    LayOut();
  }
  // Called after the block has released refresh_, because ShowFrames locks it again and a
  // std::mutex is not recursive.
  ShowFrames(second_);
}

void CPreviewPlayer::Repaint() {
  std::lock_guard<std::mutex> lock(refresh_);
  if (!database_) return;
  for (int k = 0; k < tileCount_; ++k) {
    const int channel = layout_ == 0 ? selectedChannel_ : k;
    if (layout_ == 0 && k > 0) break;
    int width = 0, height = 0;
    PictureSize(channel, width, height);
    DrawTile(k, channel, hasPicture_[size_t(channel)] ? pictures_[size_t(channel)].data() : nullptr, width, height);
  }
}

void CPreviewPlayer::DrawTile(int tile, int channel, const uint8_t* picture, int width, int height) {
  std::lock_guard<std::mutex> lock(tile_);
  // Created at the first draw, when Open has already supplied the window.
  if (!renderer_) {
    renderer_ = std::make_unique<player::CDDrawRenderer>(false);
    renderer_->Create(window_, kPreviewMaxWidth, kPreviewMaxHeight, true, player::CDDrawRenderer::kRgb565);
  }
  player::CDDrawRenderer& r = *renderer_;
  if (!r.HasSurfaces()) return;
  // DirectDraw surfaces can be lost, for example on a display mode change, and must be restored
  // before use.
  r.RestoreIfLost();
  const RECT& t = tiles_[size_t(tile)];
  const int tw = t.right - t.left, th = t.bottom - t.top;
  if (tw <= 0 || th <= 0) return;
  POINT origin{0, 0};
  ::ClientToScreen(window_, &origin);
  // The primary surface uses screen coordinates: with the client origin at x = 200, a tile
  // starting at 87 is drawn from 287.
  RECT target{origin.x + t.left, origin.y + t.top, origin.x + t.right, origin.y + t.bottom};
  RECT back{0, 0, tw, th};
  if (picture) {
    r.UploadYuy2(picture, width, height);
    // Limited to the source surface; the Blt then stretches this part to the tile size.
    RECT src{0, 0, std::min(width, r.SourceWidth()), std::min(height, r.SourceHeight())};
    r.Back()->Blt(&back, r.Source(), &src, DDBLT_WAIT, nullptr);
  }
  HDC dc = nullptr;
  // The label goes onto the back surface, so picture and text reach the screen together. The DC
  // must be released before the surface is blitted.
  if (SUCCEEDED(r.Back()->GetDC(&dc))) {
    if (!picture) ::FillRect(dc, &back, framework::Brush::Solid(kEmptyTile));
    player::DrawChannelLabel(dc, 0, 0, channel);
    r.Back()->ReleaseDC(dc);
  }
  r.Primary()->Blt(&target, r.Back(), &back, DDBLT_WAIT, nullptr);
}

}  // namespace backup
