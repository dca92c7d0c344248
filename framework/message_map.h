/*
 * Builds, from macros, one constant table per class whose rows pair a message with a small
 * function that unpacks wParam and lParam and calls the member function. The virtual GetMessageMap
 * gives the table of an object's actual class, and that table's base function leads to the next
 * one up. A row's function is a lambda without captures, so it converts to a plain function
 * pointer and gets its object only through the self argument. The table is a static local of
 * GetThisMessageMap, set up once and shared by all objects of the class.
 */
#pragma once
// Message maps: per-class tables that route a window message (with, for
// WM_COMMAND and WM_NOTIFY, its notification code and control id) to a
// member function. A class declares its table with DECLARE_MESSAGE_MAP() and
// defines it between BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP();
// lookups walk from the most derived class to the base.
#include <windows.h>

namespace framework {

// A forward declaration is enough for the pointers here, but the file that defines a table needs
// the full class, because the rows downcast to it.
class CWnd;

using MessageHandler = LRESULT (*)(CWnd* self, WPARAM wParam, LPARAM lParam);

// The macros below fill a row by position, so changing the order of these fields breaks every one
// of them.
struct MessageMapEntry {
  UINT message;  // window message; 0 ends the table
  UINT code;     // notification code for WM_COMMAND / WM_NOTIFY, else 0
  UINT id;       // control or command id for WM_COMMAND / WM_NOTIFY, else 0
  MessageHandler handler;
};

// The link to the base is a function and not a table pointer, so a table can refer to one defined
// in another source file without depending on which is initialized first.
struct MessageMap {
  const MessageMap* (*base)();  // the base class's table, nullptr at the root
  const MessageMapEntry* entries;
};

}  // namespace framework

// This leaves the access level at protected, so members declared after it need their own access
// specifier. Protected is also what lets a derived class take the address of its base's
// GetThisMessageMap. The override demands a base class with a virtual GetMessageMap.
#define DECLARE_MESSAGE_MAP()                                \
 protected:                                                  \
  static const ::framework::MessageMap* GetThisMessageMap(); \
  const ::framework::MessageMap* GetMessageMap() const override;

// Opens a function body and an array that only END_MESSAGE_MAP closes, so nothing but row macros
// may stand between the two. Because the rows are written inside a static member function, their
// lambdas may call private and protected handlers. ThisClass goes unused when a table has no rows,
// hence the maybe_unused.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                   \
  const ::framework::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::framework::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                                 \
    using TheBaseClass = baseClass;                                                              \
    static const ::framework::MessageMapEntry entries[] = {
// Adds the row with message 0 that marks the end, since the table stores no length. A row for
// WM_NULL, which is also 0, would therefore look like the end and hide the rows after it.
#define END_MESSAGE_MAP()                                                                 \
  { 0, 0, 0, nullptr }                                                                    \
  }                                                                                       \
  ;                                                                                       \
  static const ::framework::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                            \
  }

// The cast has no run-time check: self must really be a ThisClass object, which holds when the
// table was reached through that object's own GetMessageMap. It works only inside a row, where
// both names exist.
#define FRAMEWORK_SELF static_cast<ThisClass*>(self)

// Any message: LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(msg, fn) \
  {(UINT)(msg), 0, 0,       \
   [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { return FRAMEWORK_SELF->fn(wp, lp); }},
// Commands and control notifications: void fn()
#define ON_CONTROL(code, id, fn)                                                                  \
  {WM_COMMAND, (UINT)(code), (UINT)(id), [](::framework::CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     FRAMEWORK_SELF->fn();                                                                        \
     return 0;                                                                                    \
   }},
// A menu choice carries notification code 0, and BN_CLICKED is 0 as well, so ON_COMMAND and
// ON_BN_CLICKED with the same id produce equal rows.
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
// Push buttons and check boxes send this code only when they have the BS_NOTIFY style.
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
// A single-line edit also sends EN_CHANGE when the program sets its text, so a handler that writes
// to the same edit is entered again.
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
// Sent for the user's choices, not when the program selects an item with CB_SETCURSEL.
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
// List boxes send this and LBN_DBLCLK only with the LBS_NOTIFY style.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
// WM_NOTIFY: void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn)                                                                     \
  {WM_NOTIFY, (UINT)(code), (UINT)(id), [](::framework::CWnd* self, WPARAM, LPARAM lp) -> LRESULT { \
     LRESULT result = 0;                                                                            \
     FRAMEWORK_SELF->fn(reinterpret_cast<NMHDR*>(lp), &result);                                     \
     return result;                                                                                 \
   }},

// Window messages with the class library's handler names and signatures.
#define ON_WM_CREATE()                                                          \
  {WM_CREATE, 0, 0, [](::framework::CWnd* self, WPARAM, LPARAM lp) -> LRESULT { \
     return FRAMEWORK_SELF->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lp));     \
   }},
// The child windows still exist when this message arrives, so OnDestroy can still read its
// controls.
#define ON_WM_DESTROY()                                                       \
  {WM_DESTROY, 0, 0, [](::framework::CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     FRAMEWORK_SELF->OnDestroy();                                             \
     return 0;                                                                \
   }},
// The row itself destroys nothing; the window closes only if OnClose, or default handling that it
// calls, does so.
#define ON_WM_CLOSE()                                                       \
  {WM_CLOSE, 0, 0, [](::framework::CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     FRAMEWORK_SELF->OnClose();                                             \
     return 0;                                                              \
   }},
// OnPaint has to validate the update region, normally with BeginPaint and EndPaint, or Windows
// keeps sending WM_PAINT.
#define ON_WM_PAINT()                                                       \
  {WM_PAINT, 0, 0, [](::framework::CWnd* self, WPARAM, LPARAM) -> LRESULT { \
     FRAMEWORK_SELF->OnPaint();                                             \
     return 0;                                                              \
   }},
// The handler's result goes back to Windows: nonzero means the background is erased, zero leaves
// it marked for erasing at the next BeginPaint.
#define ON_WM_ERASEBKGND()                                                          \
  {WM_ERASEBKGND, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM) -> LRESULT { \
     return FRAMEWORK_SELF->OnEraseBkgnd(reinterpret_cast<HDC>(wp));                \
   }},
// wParam is the timer's id, kept at pointer width; the callback address in lParam is dropped.
#define ON_WM_TIMER()                                                          \
  {WM_TIMER, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM) -> LRESULT { \
     FRAMEWORK_SELF->OnTimer(static_cast<UINT_PTR>(wp));                       \
     return 0;                                                                 \
   }},
// lParam packs the client width in the low word and the height in the high word: 0x01E00280 gives
// 640 by 480. wParam tells the kind of change, such as SIZE_MINIMIZED.
#define ON_WM_SIZE()                                                             \
  {WM_SIZE, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { \
     FRAMEWORK_SELF->OnSize(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));      \
     return 0;                                                                   \
   }},
// The casts to short keep the sign of client coordinates, which go negative when a captured mouse
// moves left of or above the window: a low word of 0xFFFB becomes -5, not 65531. wParam holds the
// button and modifier-key flags.
#define FRAMEWORK_MOUSE_ENTRY(msg, fn)                                                                                 \
  {msg, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {                                           \
     FRAMEWORK_SELF->fn(static_cast<UINT>(wp), POINT{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))}); \
     return 0;                                                                                                         \
   }},
#define ON_WM_LBUTTONDOWN() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
// Arrives only for window classes with CS_DBLCLKS, in place of the second WM_LBUTTONDOWN.
#define ON_WM_LBUTTONDBLCLK() FRAMEWORK_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() FRAMEWORK_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() FRAMEWORK_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEMOVE() FRAMEWORK_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
// The arguments are the scroll code, the thumb position and the control. The position has only 16
// bits and means something only for SB_THUMBPOSITION and SB_THUMBTRACK. The handle is null when
// the window's own scroll bar sent the message.
#define ON_WM_HSCROLL()                                                             \
  {WM_HSCROLL, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { \
     FRAMEWORK_SELF->OnHScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); \
     return 0;                                                                      \
   }},
#define ON_WM_VSCROLL()                                                             \
  {WM_VSCROLL, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { \
     FRAMEWORK_SELF->OnVScroll(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp)); \
     return 0;                                                                      \
   }},
// The low word of lParam is the repeat count. The high word holds the scan code in its low byte
// and, in bit 14 (0x4000), whether the key was already down, which tells auto-repeat from a first
// press.
#define ON_WM_KEYDOWN()                                                             \
  {WM_KEYDOWN, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { \
     FRAMEWORK_SELF->OnKeyDown(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));      \
     return 0;                                                                      \
   }},
// wParam is the id given to RegisterHotKey; the low word of lParam holds the MOD_ flags and the
// high word the virtual key.
#define ON_WM_HOTKEY()                                                             \
  {WM_HOTKEY, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT { \
     FRAMEWORK_SELF->OnHotKey(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));      \
     return 0;                                                                     \
   }},
// The low word of lParam is the hit-test code and the high word the mouse message that caused
// this. A TRUE result ends the cursor handling.
#define ON_WM_SETCURSOR()                                                                    \
  {WM_SETCURSOR, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {        \
     return FRAMEWORK_SELF->OnSetCursor(reinterpret_cast<HWND>(wp), LOWORD(lp), HIWORD(lp)); \
   }},
// The row reports TRUE, meaning drawn, whatever OnDrawItem did. wParam is the control's id, or 0
// for a menu.
#define ON_WM_DRAWITEM()                                                                       \
  {WM_DRAWITEM, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {           \
     FRAMEWORK_SELF->OnDrawItem(static_cast<int>(wp), reinterpret_cast<LPDRAWITEMSTRUCT>(lp)); \
     return TRUE;                                                                              \
   }},
// Expands to four rows that share OnCtlColor and differ in the last argument. Read-only and
// disabled edits arrive as CTLCOLOR_STATIC, not CTLCOLOR_EDIT. Windows paints with the returned
// brush but does not free it, so the brush must outlive the call and stays the handler's to
// delete.
#define ON_WM_CTLCOLOR()                                                                                        \
  {WM_CTLCOLORSTATIC, 0, 0,                                                                                     \
   [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {                                               \
     return reinterpret_cast<LRESULT>(                                                                          \
         FRAMEWORK_SELF->OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), CTLCOLOR_STATIC));   \
   }},                                                                                                          \
      {WM_CTLCOLORDLG, 0, 0,                                                                                    \
       [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {                                           \
         return reinterpret_cast<LRESULT>(                                                                      \
             FRAMEWORK_SELF->OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), CTLCOLOR_DLG));  \
       }},                                                                                                      \
      {WM_CTLCOLORBTN, 0, 0,                                                                                    \
       [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {                                           \
         return reinterpret_cast<LRESULT>(                                                                      \
             FRAMEWORK_SELF->OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), CTLCOLOR_BTN));  \
       }},                                                                                                      \
      {WM_CTLCOLOREDIT, 0, 0, [](::framework::CWnd* self, WPARAM wp, LPARAM lp) -> LRESULT {                    \
         return reinterpret_cast<LRESULT>(                                                                      \
             FRAMEWORK_SELF->OnCtlColor(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp), CTLCOLOR_EDIT)); \
       }},
