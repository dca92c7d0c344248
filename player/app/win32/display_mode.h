// The display mode the player switches to while it runs (1024 x 768), and
// the way back. The switch is made for this process only, so that the
// system puts the old mode back even when the player ends abnormally.
#pragma once

#include <windows.h>

namespace player {

class DisplayMode {
 public:
  // Reads the current mode and asks for width x height; the result of the
  // request is kept (a display that cannot change keeps its mode).
  void SwitchTo(int width, int height);
  // Puts the saved mode back when the switch changed it.
  void Restore();
  bool Switched() const { return switched_; }
  const DEVMODEA& Saved() const { return saved_; }

 private:
  DEVMODEA saved_{};
  bool switched_ = false;
};

}  // namespace player
