// CSkinPanel: the player's bitmap skin on the main window: background,
// buttons, the position slider with its A-B markers, the volume slider and
// the tooltip. The decisions are SkinPanelState's; this class loads the
// images from a skin folder and draws on the window. The playback timers
// move the position knob from their own threads.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "framework/gdi.h"
#include "player/app/skin_panel_state.h"
#include "player/app/win32/tooltip_wnd.h"

namespace player {

class CSkinPanel : private ISkinCanvas {
 public:
  using SliderKind = SkinPanelState::SliderKind;

  CSkinPanel() : state_(this) {}
  ~CSkinPanel() override;
  CSkinPanel(const CSkinPanel&) = delete;
  CSkinPanel& operator=(const CSkinPanel&) = delete;

  // Binds the panel to the main window and creates the tooltip once.
  void Attach(framework::CWnd* window);
  // Frees every image and destroys the tooltip window (it comes back with
  // the next Attach); buttons keep their places, names, kinds and states.
  void Clear();

  bool SetBackground(const std::string& folder, const std::string& file);
  bool AddButton(const std::string& folder, const std::string& file, int index, int imageState, const char* tooltip,
                 int kind, const char* name, int x, int y);
  bool LoadPositionSlider(const std::string& folder, const std::string& knob, const std::string& back, int x, int y);
  bool LoadVolumeSlider(const std::string& folder, const std::string& knob, const std::string& back, int x, int y);
  bool LoadMarkers(const std::string& folder, const std::string& a, const std::string& b);

  void SetMarkerA(int offset) { state_.SetMarkerA(offset); }
  void SetMarkerB(int offset) { state_.SetMarkerB(offset); }
  void ClearMarkers() { state_.ClearMarkers(); }
  int MarkerA() const { return state_.MarkerA(); }
  int MarkerB() const { return state_.MarkerB(); }
  int GetKnobOffset() const { return state_.GetKnobOffset(); }
  bool DrawPositionKnob(int offset) { return state_.DrawPositionKnob(offset); }
  bool DrawVolumeKnob(int offset) { return state_.DrawVolumeKnob(offset); }
  // Knob centre range of a slider (0 when it has none).
  int SliderRange(SliderKind which) const;
  const SkinSlider& Slider(SliderKind which) const { return state_.Slider(which); }

  // Draws the whole panel into `dc` (a window DC is taken when it is null).
  void Repaint(HDC dc);
  bool SetButtonState(int index, int state) { return state_.SetButtonState(index, state); }
  bool SetButtonStateByName(const std::string& name, int state) { return state_.SetButtonStateByName(name, state); }
  int FindButton(const std::string& name) const { return state_.FindButton(name); }
  std::string GetButtonName(int index) const { return state_.GetButtonName(index); }
  int GetButtonState(int index) const { return state_.GetButtonState(index); }
  int HitTest(int x, int y) const { return state_.HitTest(x, y); }
  void ButtonDown(int x, int y) { state_.ButtonDown(x, y); }
  int ButtonUp() { return state_.ButtonUp(); }
  void MouseMove(int x, int y) { state_.MouseMove(x, y); }
  bool ShowTooltip(int index) { return state_.ShowTooltip(index); }
  void HideTooltip() { state_.HideTooltip(); }
  bool DraggingPosition() const { return state_.DraggingPosition(); }
  bool DraggingVolume() const { return state_.DraggingVolume(); }
  const CToolTipWnd& Tooltip() const { return tooltip_; }

 private:
  // ISkinCanvas
  bool Bound() const override { return window_ != nullptr && ::IsWindow(window_); }
  void DrawButton(const TBitmap& image, int x, int y) override;
  void DrawSlider(const SkinSlider& slider, const TBitmap* markerA, int markerALeft, const TBitmap* markerB,
                  int markerBLeft) override;
  void ShowTip(const std::string& text, int x, int y) override;
  void HideTip() override;

  // Composes a slider into `dc` at (left, top) of it; caller holds the knob lock.
  void ComposeSlider(HDC dc, int left, int top, const SkinSlider& slider, bool withMarkers);
  framework::MemoryDc* SliderSurface(HDC windowDc, const SkinSlider& slider);

  SkinPanelState state_;
  framework::CWnd* owner_ = nullptr;
  HWND window_ = nullptr;
  CToolTipWnd tooltip_;
  // One off-screen surface per slider, made at first use (again when the
  // back image's size changes with the skin).
  std::unique_ptr<framework::MemoryDc> positionSurface_;
  std::unique_ptr<framework::MemoryDc> volumeSurface_;
  SIZE positionSurfaceSize_{};
  SIZE volumeSurfaceSize_{};
};

}  // namespace player
