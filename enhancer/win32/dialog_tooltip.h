// The tooltip control of a skinned dialog, shared by the enhancer and the
// stabiliser: their buttons are painted by the dialog, so every tool is a
// rectangle of the dialog's client area named by the control's id.
#pragma once
#include <windows.h>

#include <string>

namespace enhancer {

// A tooltip control owned by the dialog that shows even when the dialog is
// not the active window; null when it cannot be made.
HWND CreateDialogTooltip(HWND dialog);

// How the tooltip control learns of the pointer: by watching the dialog's
// mouse messages itself, or only from what the dialog relays to it.
enum class ToolMouse { kSubclass, kRelayed };

// Adds a tool for rect (client coordinates of the dialog) with id and a copy
// of text; false when the control refuses it.
bool AddRectTool(HWND tooltip, HWND dialog, unsigned id, const RECT& rect, const std::string& text, ToolMouse mouse);

// Passes one mouse message of window on to the tooltip control.
void RelayToTooltip(HWND tooltip, HWND window, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace enhancer
