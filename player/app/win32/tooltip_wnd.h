// CToolTipWnd: the skin's tooltip, a small framed popup with one line of
// text, owned by the main window.
#pragma once

#include <windows.h>

#include <string>

#include "framework/wnd.h"

namespace player {

class CToolTipWnd : public framework::CWnd {
 public:
  static constexpr const char* kClassName = "ToolTip";
  // The text field holds 511 characters.
  static constexpr size_t kTextLimit = 511;

  // Registers the class and creates the hidden popup; false when it cannot.
  bool Create(framework::CWnd* owner);
  // Shows the text with its top-left corner at (x, y) on the screen, each
  // clamped to 0 or more.
  void ShowAt(const std::string& text, int x, int y);
  void Hide();
  const std::string& Text() const { return text_; }

  void OnPaint();
  void OnMouseMove(UINT flags, POINT point);

  DECLARE_MESSAGE_MAP()

 private:
  // Sizes the window to the text and draws it.
  void Layout();
  void Draw(HDC dc);

  std::string text_;
  int x_ = 0, y_ = 0;
};

}  // namespace player
