// The state of a skin button, apart from drawing: which of its four bitmaps
// (UP normal, DW pressed or latched, ON hover, UN disabled) shows, and what
// a press, a release and a move do. CSkinButton (win32/) paints and routes
// mouse input through it.
#pragma once
#include <string>

namespace enhancer {

class SkinButtonState {
 public:
  enum State { kNormal = 1, kPressed = 2, kHover = 3 };

  // What the caller does after an event.
  struct Effect {
    bool repaint = false;
    bool capture = false;  // capture the mouse for the parent
    bool releaseCapture = false;
    bool command = false;      // post WM_COMMAND with the button's id
    bool arrowCursor = false;  // disabled under the cursor
  };

  void SetBitmaps(const std::string& up, const std::string& down, const std::string& over,
                  const std::string& unavailable);
  // The name to paint when the button is drawn as a whole.
  const std::string& NameToDraw();
  const std::string& Current() const { return current_; }
  int GetState() const { return state_; }
  bool IsEnabled() const { return enabled_; }
  bool IsLatched() const { return latched_; }

  // hit: the point lies on the button and not on a black pixel of its bitmap.
  Effect OnLButtonDown(bool hit);
  Effect OnLButtonUp(bool hit);
  // leftButtonOnly: the flags of the move are exactly "left button held".
  Effect OnMouseMove(bool hit, bool leftButtonOnly);
  // cursorOver: the cursor lies over the button's rectangle.
  Effect Enable(bool enable, bool cursorOver);
  Effect SetLatched(bool latched);

 private:
  const std::string& Rest() const { return latched_ ? down_ : up_; }
  const std::string& Held() const { return latched_ ? up_ : down_; }

  std::string up_, down_, over_, unavailable_;
  std::string current_;
  int state_ = kNormal;
  bool enabled_ = true;
  bool latched_ = false;
};

}  // namespace enhancer
