/*
 * Turns mouse, enable and latch events into a new state and bitmap name, and returns an Effect
 * telling the caller what to carry out. A press asks for the mouse capture, and the release or a
 * disabling in between asks to give it up. Latching swaps the resting and held bitmaps.
 */
#include "enhancer/skin_button_state.h"

namespace enhancer {

void SkinButtonState::SetBitmaps(const std::string& up, const std::string& down, const std::string& over,
                                 const std::string& unavailable) {
  up_ = up;
  down_ = down;
  over_ = over;
  unavailable_ = unavailable;
  current_ = up_;
}

const std::string& SkinButtonState::NameToDraw() {
  if (enabled_) {
    current_ = Rest();
  } else if (!unavailable_.empty()) {
    current_ = unavailable_;
  }  // a disabled button without a UN bitmap stays as last drawn
  return current_;
}

SkinButtonState::Effect SkinButtonState::OnLButtonDown(bool hit) {
  Effect e;
  if (!enabled_ || !hit) return e;
  state_ = kPressed;
  current_ = Held();
  e.capture = true;
  e.repaint = true;
  return e;
}

SkinButtonState::Effect SkinButtonState::OnLButtonUp(bool hit) {
  Effect e;
  // A release counts only after a press that began on this button.
  if (!enabled_ || state_ != kPressed) return e;
  current_ = Rest();
  state_ = kNormal;
  e.repaint = true;
  // Releasing off the button ends the press without a command.
  e.command = hit;
  e.releaseCapture = true;
  return e;
}

SkinButtonState::Effect SkinButtonState::OnMouseMove(bool hit, bool leftButtonOnly) {
  Effect e;
  if (!enabled_ || state_ == kPressed || leftButtonOnly) return e;
  // A latched button, or one without a hover bitmap, never enters the hover state.
  if (hit && state_ == kNormal && !latched_ && !over_.empty()) {
    current_ = over_;
    state_ = kHover;
    e.repaint = true;
  } else if (!hit && state_ == kHover) {
    state_ = kNormal;
    current_ = Rest();
    e.repaint = true;
  }
  return e;
}

SkinButtonState::Effect SkinButtonState::Enable(bool enable, bool cursorOver) {
  Effect e;
  if (enable == enabled_) return e;
  enabled_ = enable;
  if (!enable && cursorOver) e.arrowCursor = true;
  // Has to read the state before it is reset below, or the capture would stay held.
  if (!enable && state_ == kPressed) e.releaseCapture = true;
  if (enable) {
    current_ = Rest();
  } else if (!unavailable_.empty()) {
    current_ = unavailable_;
  }
  state_ = kNormal;
  e.repaint = true;
  return e;
}

SkinButtonState::Effect SkinButtonState::SetLatched(bool latched) {
  Effect e;
  if (latched == latched_) return e;
  latched_ = latched;
  // During a press the held picture stays; the release then picks the resting one by the new
  // latch. A disabled button catches up when enabled.
  if (enabled_ && state_ != kPressed) {
    current_ = Rest();
    state_ = kNormal;
    e.repaint = true;
  }
  return e;
}

}  // namespace enhancer
