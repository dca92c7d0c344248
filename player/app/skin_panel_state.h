// SkinPanelState: what the player's skin panel knows and decides: up to 128
// bitmap buttons with four state images each, the position slider with its
// A and B markers, the volume slider, hit tests, presses, hover and the
// tooltip. Drawing goes to an ISkinCanvas (the main window in the program,
// a recorder in tests), so the rules are the same in both.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "player/shared/tbitmap.h"

namespace player {

// Button states and kinds of the skin.
enum SkinState : int { kStateNormal = 0, kStatePressed = 1, kStateHover = 2, kStateDisabled = 3 };
enum SkinKind : int { kKindInert = 0, kKindPush = 1, kKindToggle = 2, kKindPressOnly = 3 };

constexpr int kSkinButtonSlots = 128;
// Longest name and tooltip kept for a button (the fields hold 256 characters
// with the terminator).
constexpr size_t kSkinTextLimit = 255;

struct SkinButton {
  std::array<std::unique_ptr<TBitmap>, 4> images;  // by state; null: none
  int left = 0, top = 0, right = 0, bottom = 0;
  int state = 0;
  int kind = 0;
  std::string name;
  std::string tooltip;
  const TBitmap* Image(int s) const { return s >= 0 && s < 4 ? images[size_t(s)].get() : nullptr; }
};

struct SkinSlider {
  std::unique_ptr<TBitmap> knob;
  std::unique_ptr<TBitmap> back;
  int x = -1, y = -1;
  int minimum = -1, maximum = -1;  // range of the knob's centre
  int centre = -1;                 // -1: no position yet
  bool Loaded() const { return knob && back && knob->HasPixels() && back->HasPixels(); }
  // A slider too narrow for its knob has no range.
  bool HasRange() const { return Loaded() && maximum > minimum; }
  int Range() const { return maximum - minimum; }
  // Left edge of the knob relative to the slider's back image.
  int KnobLeft() const { return centre - knob->Width() / 2 - x; }
};

// Where the panel draws. Drawing happens at once on the window (the panel
// keeps no picture of its own).
class ISkinCanvas {
 public:
  virtual ~ISkinCanvas() = default;
  // The panel is bound to a window that can be drawn on.
  virtual bool Bound() const = 0;
  // A button image, colour-keyed, at (x, y) of the window.
  virtual void DrawButton(const TBitmap& image, int x, int y) = 0;
  // A slider: its back, the knob and the markers (null when not shown),
  // lefts relative to the back image; the result goes to (slider.x, slider.y).
  virtual void DrawSlider(const SkinSlider& slider, const TBitmap* markerA, int markerALeft, const TBitmap* markerB,
                          int markerBLeft) = 0;
  // The tooltip with its top-left at (x, y) in window coordinates.
  virtual void ShowTip(const std::string& text, int x, int y) = 0;
  virtual void HideTip() = 0;
};

class SkinPanelState {
 public:
  enum class SliderKind { Position, Volume };

  explicit SkinPanelState(ISkinCanvas* canvas) : canvas_(canvas) {}
  SkinPanelState(const SkinPanelState&) = delete;
  SkinPanelState& operator=(const SkinPanelState&) = delete;

  // Frees every image and forgets the hover; rectangles, names, tooltips,
  // kinds, states and the count stay. Takes the knob lock, because the
  // playback timers draw the position knob.
  void Clear();

  // Background: false when it cannot be loaded.
  bool SetBackground(const std::string& path);
  // Adds the image of one state of button `index` (0..127), replacing an
  // earlier one. With the image loaded: x, y not negative place the button
  // at the image's size; kind -1 keeps the kind; a given name is kept; a
  // given tooltip is kept for buttons whose kind is not 0; the count grows to
  // index + 1. A failed load leaves that image empty and returns false.
  bool AddButton(const std::string& path, int index, int imageState, const char* tooltip, int kind, const char* name,
                 int x, int y);
  // Knob and back image; the knob's centre may go from x + knob / 2 + 1 to
  // x + back - knob / 2 - 1.
  bool LoadSlider(SliderKind which, const std::string& knobPath, const std::string& backPath, int x, int y);
  bool LoadMarkers(const std::string& aPath, const std::string& bPath);

  // Offsets from the knob minimum, stored when 0 <= offset <= range.
  void SetMarkerA(int offset);
  void SetMarkerB(int offset);
  void ClearMarkers();
  int MarkerA() const { return markerA_; }
  int MarkerB() const { return markerB_; }

  // The knob centre minus the minimum, clamped to 0..range; -1 without a position.
  int GetKnobOffset() const;
  // Moves the knob to minimum + offset (offset -1: where it is) and draws the
  // slider; false, with the knob where it was, outside the range or without
  // window or images.
  bool DrawPositionKnob(int offset);
  bool DrawVolumeKnob(int offset);

  // Draws a button's image of `state` and keeps the state; false (state
  // unchanged) without window, for a bad index or without that image.
  bool SetButtonState(int index, int state);
  // Keeps the state of the first button with this name, without drawing.
  bool SetButtonStateByName(const std::string& name, int state);
  int FindButton(const std::string& name) const;
  // Empty for a bad index.
  std::string GetButtonName(int index) const;
  int GetButtonState(int index) const;

  // The first button (by index) whose rectangle strictly contains the point; -1 none.
  int HitTest(int x, int y) const;
  void ButtonDown(int x, int y);
  // The pressed button (-1 none); clears the drag and background-press flags.
  int ButtonUp();
  void MouseMove(int x, int y);
  bool ShowTooltip(int index);
  void HideTooltip();

  bool DraggingPosition() const { return positionDrag_; }
  bool DraggingVolume() const { return volumeDrag_; }
  int PressedIndex() const { return pressed_; }
  int HoverIndex() const { return hover_; }
  int Count() const { return count_; }

  // Read access for drawing the whole panel. Hold KnobLock() while reading
  // the sliders.
  const SkinButton& Button(int index) const { return buttons_[size_t(index)]; }
  const TBitmap* Background() const { return background_.get(); }
  const SkinSlider& Slider(SliderKind which) const { return which == SliderKind::Position ? position_ : volume_; }
  const TBitmap* MarkerAImage() const { return markerAImage_.get(); }
  const TBitmap* MarkerBImage() const { return markerBImage_.get(); }
  // Left of a marker relative to the position slider's back, or a value the
  // caller must not draw at when the marker is unset (see MarkerShown).
  int MarkerLeft(int offset, const TBitmap* marker) const;
  bool MarkerShown(int offset, const TBitmap* marker) const { return offset >= 0 && marker && marker->HasPixels(); }
  std::recursive_mutex& KnobLock() const { return knobLock_; }

 private:
  bool DrawKnob(SkinSlider& slider, int offset, bool withMarkers);
  bool KnobHit(const SkinSlider& slider, int x, int y) const;
  static std::unique_ptr<TBitmap> Load(const std::string& path);

  ISkinCanvas* canvas_;
  std::unique_ptr<TBitmap> background_;
  std::array<SkinButton, kSkinButtonSlots> buttons_;
  bool backgroundPress_ = false;
  int pressX_ = -1, pressY_ = -1;
  int count_ = 0;
  int pressed_ = -1;
  int hover_ = -1;
  bool positionDrag_ = false;
  bool volumeDrag_ = false;
  SkinSlider position_;
  SkinSlider volume_;
  int markerA_ = -1, markerB_ = -1;
  std::unique_ptr<TBitmap> markerAImage_;
  std::unique_ptr<TBitmap> markerBImage_;
  mutable std::recursive_mutex knobLock_;
};

}  // namespace player
