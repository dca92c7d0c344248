/*
 * Creates a tooltip control, registers rectangles of a dialog as its tools and, for tools added
 * with kRelayed, feeds it the mouse messages it cannot see by itself.
 */
#include "enhancer/win32/dialog_tooltip.h"

#include <commctrl.h>

namespace enhancer {

HWND CreateDialogTooltip(HWND dialog) {
  return ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr, ::GetModuleHandleA(nullptr),
                           nullptr);
}

bool AddRectTool(HWND tooltip, HWND dialog, unsigned id, const RECT& rect, const std::string& text, ToolMouse mouse) {
  TOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = mouse == ToolMouse::kSubclass ? TTF_SUBCLASS : 0;
  tool.hwnd = dialog;
  // Without TTF_IDISHWND the id is a plain number and the control goes by rect, so no child window
  // is needed.
  tool.uId = id;
  tool.rect = rect;
  // The control keeps its own copy of the text.
  tool.lpszText = const_cast<char*>(text.c_str());
  return ::SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
}

void RelayToTooltip(HWND tooltip, HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // The control expects a whole MSG, so the time and the pointer's screen position are added to
  // the four values a window procedure receives.
  MSG relay{window, msg, wp, lp, ::GetMessageTime(), {}};
  ::GetCursorPos(&relay.pt);
  ::SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
}

}  // namespace enhancer
