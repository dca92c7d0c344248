// Window messages routed through message maps, including inheritance and
// WM_COMMAND / WM_NOTIFY matching by code and id.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "framework/wnd.h"

namespace {

const char kClassName[] = "FrameworkTestWindow";
// Values from WM_APP up are left to applications, so no system message can be mistaken for it.
const UINT WM_APP_PING = WM_APP + 1;

class CBaseWindow : public framework::CWnd {
 public:
  int created = 0;
  int pings = 0;

 protected:
  // Returning 0 lets the creation go on; -1 would make it fail.
  int OnCreate(LPCREATESTRUCT) {
    ++created;
    return 0;
  }
  // The answer depends on wParam, so one check covers both the argument going in and the result
  // coming out.
  LRESULT OnPing(WPARAM wp, LPARAM) {
    ++pings;
    return static_cast<LRESULT>(wp * 2);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWindow, framework::CWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_APP_PING, OnPing)
END_MESSAGE_MAP()

class CDerivedWindow : public CBaseWindow {
 public:
  int commands = 0;
  int otherCode = 0;
  int notifications = 0;

 protected:
  void OnCommand7() { ++commands; }
  void OnOtherCode() { ++otherCode; }
  // The reply is built from the header's id, which shows that the handler got the sender's own
  // header: id 9 gives 1009.
  void OnItemNotify(NMHDR* header, LRESULT* result) {
    ++notifications;
    *result = static_cast<LRESULT>(header->idFrom + 1000);
  }
  DECLARE_MESSAGE_MAP()
};

// Naming CBaseWindow here links the two maps, so a message without an entry in this one is looked
// up in the base's.
BEGIN_MESSAGE_MAP(CDerivedWindow, CBaseWindow)
ON_COMMAND(7, OnCommand7)
ON_CONTROL(EN_CHANGE, 7, OnOtherCode)
ON_NOTIFY(NM_CLICK, 9, OnItemNotify)
END_MESSAGE_MAP()

TEST(MessageMap, RoutesByMessageCodeAndIdThroughBaseClasses) {
  ASSERT_TRUE(framework::CWnd::RegisterWindowClass(kClassName));
  CDerivedWindow window;
  // CreateEx hands the object to the window procedure during creation, so WM_CREATE already
  // reaches OnCreate before the call returns.
  ASSERT_TRUE(window.CreateEx(0, kClassName, "test", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
  EXPECT_EQ(window.created, 1);
  EXPECT_EQ(framework::CWnd::FromHandlePermanent(window.hwnd_), &window);

  EXPECT_EQ(window.SendMessage(WM_APP_PING, 21), 42);  // handled by the base class's map
  // Same id, different code: code 0 goes to the command handler, EN_CHANGE to the control handler,
  // so both counters end at 1.
  window.SendMessage(WM_COMMAND, MAKEWPARAM(7, 0));
  window.SendMessage(WM_COMMAND, MAKEWPARAM(7, EN_CHANGE));
  window.SendMessage(WM_COMMAND, MAKEWPARAM(8, 0));  // no entry: default processing
  EXPECT_EQ(window.commands, 1);
  EXPECT_EQ(window.otherCode, 1);

  NMHDR header{window.hwnd_, 9, static_cast<UINT>(NM_CLICK)};
  EXPECT_EQ(window.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&header)), 1009);
  // Id 10 has no entry, so default processing answers 0 and the count stays at 1.
  header.idFrom = 10;
  EXPECT_EQ(window.SendMessage(WM_NOTIFY, 10, reinterpret_cast<LPARAM>(&header)), 0);
  EXPECT_EQ(window.notifications, 1);

  // Copied first, because destroying the window clears the member.
  HWND hwnd = window.hwnd_;
  EXPECT_TRUE(window.DestroyWindow());
  EXPECT_EQ(window.hwnd_, nullptr);
  EXPECT_EQ(framework::CWnd::FromHandlePermanent(hwnd), nullptr);
}

TEST(MessageMap, SubclassedControlSeesItsMessagesAndFallsBackToTheOriginalProcedure) {
  // A system control with its own window procedure, created without the framework; the wrapper
  // attaches to it afterwards.
  HWND edit = ::CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  CBaseWindow wrapper;
  ASSERT_TRUE(wrapper.SubclassWindow(edit));
  EXPECT_EQ(wrapper.SendMessage(WM_APP_PING, 5), 10);
  wrapper.SetWindowText("still an edit");  // reaches the original procedure
  EXPECT_EQ(wrapper.GetWindowText(), "still an edit");
  EXPECT_EQ(wrapper.UnsubclassWindow(), edit);
  // The edit control's own procedure is back and does not know the message, so the answer is 0
  // instead of 10.
  EXPECT_EQ(::SendMessageA(edit, WM_APP_PING, 5, 0), 0);
  ::DestroyWindow(edit);
}

}  // namespace
