// CPreviewPlayer: the first picture of each channel of an event at a chosen
// second, in 4 tiles (disk kinds 1 and 2) or 16 (kind 3) of the main
// dialog's preview area, drawn through DirectDraw with a "CHn" label. Used on
// the user-interface thread while no backup runs.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "backup/preview_frames.h"
#include "player/shared/win32/ddraw_renderer.h"
#include "storage/disk_database.h"
#include "storage/video_decoder.h"

namespace backup {

class CPreviewPlayer {
 public:
  CPreviewPlayer();
  ~CPreviewPlayer();
  CPreviewPlayer(const CPreviewPlayer&) = delete;
  CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

  // Selects the event and lays the tiles out over the window's client area.
  bool Open(HWND window, storage::CDiskDatabase* database, int event);
  // Pictures of every shown tile at `second`; false when the second cannot be reached.
  bool ShowFrames(uint32_t second);
  bool ShowFirstFrames();
  // 0: the selected channel alone, 1: four tiles, 2: sixteen.
  void SetLayout(int layout, int channel);
  // Draws every tile again from its last picture (after the window was covered).
  void Repaint();
  // Forgets the event (the disk is being released).
  void Clear();

  bool HasEvent() const { return database_ != nullptr; }
  bool Loaded() const { return loaded_; }
  int TileCount() const { return tileCount_; }
  uint32_t Second() const { return second_; }
  int Event() const { return event_; }

 private:
  void LayOut();
  void DrawTile(int tile, int channel, const uint8_t* picture, int width, int height);
  bool Decode(int channel, const PreviewFrame& frame, int width, int height);
  void PictureSize(int channel, int& width, int& height) const;

  HWND window_ = nullptr;
  storage::CDiskDatabase* database_ = nullptr;
  int event_ = -1;
  int tileCount_ = 4;
  int layout_ = 1;
  int selectedChannel_ = 0;
  bool loaded_ = false;
  uint32_t second_ = 0;
  std::array<RECT, 16> tiles_{};
  std::array<PreviewFrame, 16> frames_;
  std::array<std::vector<uint8_t>, 16> pictures_;
  std::array<bool, 16> hasPicture_{};
  std::array<std::unique_ptr<storage::CVideoDecoder>, 16> decoders_;
  std::unique_ptr<player::CDDrawRenderer> renderer_;
  std::mutex refresh_;
  std::mutex tile_;
};

}  // namespace backup
