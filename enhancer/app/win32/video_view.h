// CVideoView: the window that shows the processed frame, scaled by the zoom
// of VideoViewModel, with panning, scroll bars, a 4:3 zoom rectangle on the
// right button, the mouse wheel, full screen on a double click, and the lock
// icon of an encrypted stream whose click asks for the password.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "enhancer/app/video_view_model.h"
#include "framework/wnd.h"

namespace enhancer {

// What the view needs from the rest of the program.
struct VideoViewHooks {
  // 0 none, 1 locked, 17 unlocked.
  std::function<int()> lockState;
  // The two key words the password dialog gave.
  std::function<void(uint32_t, uint32_t)> setKeyWords;
  // The language id given to the password dialog.
  std::function<uint16_t()> languageId;
};

class CVideoView : public framework::CWnd {
 public:
  static constexpr const char* kClassName = "VessaryVideoView";
  static constexpr COLORREF kBackground = RGB(0x51, 0x51, 0x52);

  CVideoView();
  ~CVideoView() override;

  // A top-level pop-up, then made a child of parent at rect (the ImageShow
  // rectangle, whose size is the windowed working size).
  BOOL Create(framework::CWnd* parent, const RECT& rect, HMODULE skinModule, const std::string& programFolder,
              VideoViewHooks hooks);

  // A processed frame (its pixels and header belong to the plug-in until its
  // next output).
  void SetImage(const uint8_t* pixels, const BITMAPINFOHEADER* header);
  const uint8_t* Pixels() const { return pixels_; }
  const BITMAPINFOHEADER* Header() const { return header_; }

  void ZoomIn();
  void ZoomOut();
  void ResetZoom();
  void ToggleFullScreen();
  const VideoViewModel& Model() const { return model_; }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void OnPaint();
  void UpdateScrollBars();
  void Redraw(bool erase);
  void AskPassword();
  void OnScroll(int bar, int code);

  VideoViewModel model_;
  framework::CWnd* parent_ = nullptr;
  HMODULE skinModule_ = nullptr;
  std::string programFolder_;
  VideoViewHooks hooks_;
  const uint8_t* pixels_ = nullptr;
  const BITMAPINFOHEADER* header_ = nullptr;
  HBRUSH background_ = nullptr;
  RECT windowedRect_{};
  std::vector<uint8_t> padded_;
};

}  // namespace enhancer
