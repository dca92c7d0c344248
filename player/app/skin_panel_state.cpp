/*
 * Keeps the state of the skin's buttons and sliders and turns mouse input into state changes and
 * drawing calls on the canvas. ButtonDown records a button press, a knob drag or a background
 * press; MouseMove then drags the knob or updates the hover, and ButtonUp ends the press. Slider
 * positions are kept as the knob centre in window coordinates, while callers and markers use
 * offsets from the slider's minimum. Slider and marker changes are made under knobLock_, since
 * playback timers draw the position knob too.
 */
#include "player/app/skin_panel_state.h"

#include <algorithm>

namespace player {

namespace {

// Null becomes an empty string, and text beyond 255 characters is cut off.
std::string Bounded(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > kSkinTextLimit) s.resize(kSkinTextLimit);
  return s;
}

}  // namespace

// An image that loads but holds no pixels counts as a failure, so a non-null result can be drawn.
std::unique_ptr<TBitmap> SkinPanelState::Load(const std::string& path) {
  auto image = std::make_unique<TBitmap>();
  if (!image->Load(path) || !image->HasPixels()) return nullptr;
  return image;
}

void SkinPanelState::Clear() {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  background_.reset();
  position_.knob.reset();
  position_.back.reset();
  volume_.knob.reset();
  volume_.back.reset();
  markerAImage_.reset();
  markerBImage_.reset();
  for (SkinButton& b : buttons_) {
    for (auto& image : b.images) image.reset();
    // The highlight ends with the hover that caused it; pressed and disabled are real states and
    // survive a change of skin.
    if (b.state == kStateHover) b.state = kStateNormal;
  }
  hover_ = -1;
  if (canvas_) canvas_->HideTip();
}

bool SkinPanelState::SetBackground(const std::string& path) {
  // The earlier background is replaced even when the new one fails to load.
  background_ = Load(path);
  return background_ != nullptr;
}

bool SkinPanelState::AddButton(const std::string& path, int index, int imageState, const char* tooltip, int kind,
                               const char* name, int x, int y) {
  if (index < 0 || index >= kSkinButtonSlots || imageState < 0 || imageState > 3) return false;
  SkinButton& b = buttons_[size_t(index)];
  b.images[size_t(imageState)] = Load(path);
  const TBitmap* image = b.images[size_t(imageState)].get();
  if (!image) return false;
  // One non-negative coordinate is enough to place the button; passing -1 for both keeps its
  // rectangle. A 32 x 16 image at (10, 20) gives right 42 and bottom 36.
  if (x >= 0 || y >= 0) {
    b.left = x;
    b.top = y;
    b.right = x + image->Width();
    b.bottom = y + image->Height();
  }
  // The kind is stored before the tooltip is looked at, so a kind given in this same call decides
  // whether the tooltip is kept.
  if (kind != -1) b.kind = kind;
  if (name) b.name = Bounded(name);
  if (b.kind != kKindInert && tooltip) b.tooltip = Bounded(tooltip);
  // Indices may arrive in any order and leave gaps. A skipped slot has an empty rectangle, which
  // HitTest cannot match.
  count_ = std::max(count_, index + 1);
  return true;
}

bool SkinPanelState::LoadSlider(SliderKind which, const std::string& knobPath, const std::string& backPath, int x,
                                int y) {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  SkinSlider& s = which == SliderKind::Position ? position_ : volume_;
  s.knob = Load(knobPath);
  s.back = Load(backPath);
  s.x = x;
  s.y = y;
  // On failure the new images and position are in place but the range is not recomputed; DrawKnob
  // refuses such a slider.
  if (!s.Loaded()) return false;
  // The range is that of the knob's centre, one pixel inside each end. With x 100, a knob 20 wide
  // and a back 200 wide, the minimum is 111, the maximum 289 and Range() 178.
  s.minimum = s.knob->Width() / 2 + x + 1;
  s.maximum = s.back->Width() + x - s.knob->Width() / 2 - 1;
  return true;
}

bool SkinPanelState::LoadMarkers(const std::string& aPath, const std::string& bPath) {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  markerAImage_ = Load(aPath);
  markerBImage_ = Load(bPath);
  return markerAImage_ && markerBImage_;
}

void SkinPanelState::SetMarkerA(int offset) {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  // An offset outside the range is ignored and the marker keeps its earlier place. The test uses
  // the current range, so the slider should be loaded first.
  if (offset >= 0 && offset <= position_.Range()) markerA_ = offset;
}

void SkinPanelState::SetMarkerB(int offset) {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  if (offset >= 0 && offset <= position_.Range()) markerB_ = offset;
}

void SkinPanelState::ClearMarkers() {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  markerA_ = markerB_ = -1;
}

int SkinPanelState::GetKnobOffset() const {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  if (position_.centre < 0) return -1;
  // A slider too narrow for its knob has a negative range; the inner max keeps the upper bound of
  // clamp from falling below the lower one.
  return std::clamp(position_.centre - position_.minimum, 0, std::max(0, position_.Range()));
}

// Turns an offset into a left edge on the back image by centring the marker on that point. With
// minimum 111, x 100 and a marker 8 wide, offset 50 gives 50 + 111 - 4 - 100 = 57.
int SkinPanelState::MarkerLeft(int offset, const TBitmap* marker) const {
  return offset + position_.minimum - (marker ? marker->Width() / 2 : 0) - position_.x;
}

bool SkinPanelState::DrawKnob(SkinSlider& slider, int offset, bool withMarkers) {
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  if (!canvas_ || !canvas_->Bound() || !slider.Loaded()) return false;
  int centre = offset + slider.minimum;
  // Offset -1 means a redraw in place, or at the minimum when the knob has no position yet.
  if (offset == -1) centre = slider.centre >= 0 ? slider.centre : slider.minimum;
  // With a range of 111 to 289, offset 50 gives centre 161, while offset 200 gives 311 and is
  // refused.
  if (centre < slider.minimum || centre > slider.maximum) return false;
  // The centre is stored before drawing because the canvas gets the slider itself and takes the
  // knob's place from it.
  slider.centre = centre;
  const TBitmap* a = withMarkers && MarkerShown(markerA_, markerAImage_.get()) ? markerAImage_.get() : nullptr;
  const TBitmap* b = withMarkers && MarkerShown(markerB_, markerBImage_.get()) ? markerBImage_.get() : nullptr;
  canvas_->DrawSlider(slider, a, a ? MarkerLeft(markerA_, a) : 0, b, b ? MarkerLeft(markerB_, b) : 0);
  return true;
}

bool SkinPanelState::DrawPositionKnob(int offset) { return DrawKnob(position_, offset, true); }

bool SkinPanelState::DrawVolumeKnob(int offset) { return DrawKnob(volume_, offset, false); }

bool SkinPanelState::SetButtonState(int index, int state) {
  if (!canvas_ || !canvas_->Bound() || index < 0 || index >= count_) return false;
  SkinButton& b = buttons_[size_t(index)];
  const TBitmap* image = b.Image(state);
  // Stopping here keeps the state in step with what was last drawn.
  if (!image) return false;
  canvas_->DrawButton(*image, b.left, b.top);
  b.state = state;
  return true;
}

bool SkinPanelState::SetButtonStateByName(const std::string& name, int state) {
  const int index = FindButton(name);
  if (index < 0) return false;
  buttons_[size_t(index)].state = state;
  return true;
}

// Searches every slot, not just those below count_. The match is exact, and the lowest index wins
// when a name occurs twice.
int SkinPanelState::FindButton(const std::string& name) const {
  for (int i = 0; i < kSkinButtonSlots; ++i) {
    if (buttons_[size_t(i)].name == name) return i;
  }
  return -1;
}

std::string SkinPanelState::GetButtonName(int index) const {
  return index >= 0 && index < kSkinButtonSlots ? buttons_[size_t(index)].name : std::string();
}

int SkinPanelState::GetButtonState(int index) const {
  return index >= 0 && index < kSkinButtonSlots ? buttons_[size_t(index)].state : -1;
}

int SkinPanelState::HitTest(int x, int y) const {
  for (int i = 0; i < count_; ++i) {
    const SkinButton& b = buttons_[size_t(i)];
    // The edges do not count: a button from left 10 to right 42 reacts to x from 11 to 41. Where
    // buttons overlap, the lower index wins.
    if (b.left < x && x < b.right && b.top < y && y < b.bottom) return i;
  }
  return -1;
}

// The knob is hit across its own width but over the full height of the back image. With centre 161
// and a knob 20 wide, x from 152 to 170 hits. The caller holds the knob lock, as the centre may
// move.
bool SkinPanelState::KnobHit(const SkinSlider& s, int x, int y) const {
  if (!canvas_ || !canvas_->Bound() || !s.Loaded() || s.centre < 0) return false;
  const int half = s.knob->Width() / 2;
  return s.centre - half < x && x < s.centre + half && s.y < y && y < s.y + s.back->Height();
}

void SkinPanelState::ButtonDown(int x, int y) {
  const int h = HitTest(x, y);
  const SkinButton* b = h >= 0 ? &buttons_[size_t(h)] : nullptr;
  // Buttons come before knobs, and knobs before the background. An inert or disabled button is
  // passed over, so the press can still reach what lies under it.
  if (b && b->kind != kKindInert && b->state != kStateDisabled) {
    if (b->kind == kKindPush) {
      // A push button counts as pressed only if its pressed image could be drawn.
      if (SetButtonState(h, kStatePressed)) pressed_ = h;
    } else if (b->kind == kKindToggle) {
      pressed_ = h;
      const int next = b->state == kStatePressed ? kStateNormal : kStatePressed;
      // The toggle's state is what it stands for (sound on or off), so it
      // changes even when its image cannot be drawn.
      if (!SetButtonState(h, next)) buttons_[size_t(h)].state = next;
    } else {
      // This kind only records the press; its image and state stay as they are.
      pressed_ = h;
    }
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(knobLock_);
  if (KnobHit(position_, x, y)) {
    positionDrag_ = true;
  } else if (KnobHit(volume_, x, y)) {
    volumeDrag_ = true;
  } else {
    // A press on the background forgets the last button, so the next ButtonUp returns -1.
    pressed_ = -1;
    backgroundPress_ = true;
    pressX_ = x;
    pressY_ = y;
  }
}

int SkinPanelState::ButtonUp() {
  // Copied first, because pressed_ may be cleared before the result is returned.
  const int p = pressed_;
  // Only a push button springs back on release; a toggle keeps the state ButtonDown gave it.
  if (p >= 0 && buttons_[size_t(p)].kind == kKindPush && SetButtonState(p, kStateNormal)) pressed_ = -1;
  backgroundPress_ = false;
  pressX_ = pressY_ = -1;
  positionDrag_ = false;
  volumeDrag_ = false;
  return p;
}

void SkinPanelState::MouseMove(int x, int y) {
  if (positionDrag_) {
    // Turns the mouse position into an offset from the minimum. DrawKnob refuses one beyond the
    // range, so the knob stays at its last valid place.
    DrawPositionKnob(x - position_.minimum);
    return;
  }
  if (volumeDrag_) {
    DrawVolumeKnob(x - volume_.minimum);
    return;
  }
  const int h = HitTest(x, y);
  const bool overButton =
      h >= 0 && buttons_[size_t(h)].kind != kKindInert && buttons_[size_t(h)].state != kStateDisabled;
  if (overButton) {
    // Moves within the same button end here, so it is not redrawn and its tooltip is not shown
    // again.
    if (h == hover_) return;
    // The old hover button loses its highlight; a state set meanwhile
    // (pressed, on or disabled) stays.
    if (hover_ >= 0 && buttons_[size_t(hover_)].state == kStateHover) SetButtonState(hover_, kStateNormal);
    HideTooltip();
    // A pressed button, such as a toggle that is on, keeps its image but still becomes the hover
    // button and shows its tooltip.
    if (buttons_[size_t(h)].state != kStatePressed) SetButtonState(h, kStateHover);
    hover_ = h;
    ShowTooltip(h);
    return;
  }
  // While the background is held, the hover button and tooltip are left alone.
  if (backgroundPress_) return;
  if (hover_ >= 0 && buttons_[size_t(hover_)].state == kStateHover) SetButtonState(hover_, kStateNormal);
  hover_ = -1;
  HideTooltip();
}

bool SkinPanelState::ShowTooltip(int index) {
  if (!canvas_ || !canvas_->Bound() || index < 0 || index >= count_) return false;
  const SkinButton& b = buttons_[size_t(index)];
  if (b.tooltip.empty()) return false;
  // The tip sits 30 pixels left of and 30 below the button's top-left corner: a button at (100,
  // 40) puts it at (70, 70).
  canvas_->ShowTip(b.tooltip, b.left - 30, b.top + 30);
  return true;
}

void SkinPanelState::HideTooltip() {
  // Needs a canvas but no bound window, unlike ShowTooltip.
  if (canvas_) canvas_->HideTip();
}

}  // namespace player
