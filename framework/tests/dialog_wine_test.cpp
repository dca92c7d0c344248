// A dialog from a resource template, driven from a second thread: the
// button's handler is reached through the message map and its message box
// is answered through the seam.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/dialog.h"
#include "framework/message_box_seam.h"
#include "framework/testing/gui_driver.h"
#include "framework/tests/test_dialog.h"

namespace {

// The driver threads look the dialog up by this text, so it has to equal the caption in the
// resource template.
const char kCaption[] = "Framework Test Dialog";

// Records what the name field holds at two moments, so that a test can compare them after DoModal
// has returned and the window is gone.
class CTestDialog : public framework::CDialog {
 public:
  CTestDialog() : framework::CDialog(IDD_TEST_DIALOG) {}
  std::string nameAtInit;
  std::string nameAtAction;
  int actions = 0;

 protected:
  BOOL OnInitDialog() override {
    SetDlgItemText(IDC_NAME, "initial");
    nameAtInit = GetDlgItemText(IDC_NAME);
    return TRUE;
  }
  void OnAction() {
    ++actions;
    nameAtAction = GetDlgItemText(IDC_NAME);
    // Any answer but IDYES leaves the dialog running. With IDYES, 42 travels through EndDialog and
    // comes out as DoModal's result.
    if (framework::AfxMessageBox("Close the dialog?", MB_YESNO) == IDYES) EndDialog(42);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, framework::CDialog)
ON_BN_CLICKED(IDC_ACTION, OnAction)
END_MESSAGE_MAP()

struct RecordedBox {
  std::string text;
  UINT type;
};

class DialogTest : public ::testing::Test {
 protected:
  // The handler captures the fixture, so TearDown has to take it out again before the fixture is
  // destroyed.
  void SetUp() override {
    framework::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT type) {
      boxes.push_back({text, type});
      return answer;
    });
  }
  void TearDown() override { framework::SetMessageBoxHandler({}); }

  std::vector<RecordedBox> boxes;
  // Read when the box is raised, so a test sets it before it opens the dialog.
  int answer = IDYES;
};

TEST_F(DialogTest, ButtonHandlerRunsAndEndsTheDialogWithItsResult) {
  CTestDialog dialog;
  // The driver has to be started first, because DoModal keeps this thread busy until the dialog
  // ends.
  std::thread driver([] {
    // "#32770" is the system's own window class for dialogs.
    HWND hwnd = framework::testing::WaitForWindow("#32770", kCaption);
    ASSERT_NE(hwnd, nullptr);
    framework::testing::SetControlText(hwnd, IDC_NAME, "typed");
    framework::testing::ClickButton(hwnd, IDC_ACTION);
  });
  const INT_PTR result = dialog.DoModal();
  driver.join();

  EXPECT_EQ(result, 42);
  EXPECT_EQ(dialog.actions, 1);
  EXPECT_EQ(dialog.nameAtInit, "initial");
  EXPECT_EQ(dialog.nameAtAction, "typed");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Close the dialog?");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(dialog.hwnd_, nullptr);  // destroyed when the loop ended
}

TEST_F(DialogTest, AnswerNoKeepsTheDialogOpenAndCancelEndsIt) {
  answer = IDNO;
  CTestDialog dialog;
  std::thread driver([] {
    HWND hwnd = framework::testing::WaitForWindow("#32770", kCaption);
    ASSERT_NE(hwnd, nullptr);
    framework::testing::ClickButton(hwnd, IDC_ACTION);
    // IDNO skipped EndDialog, so the window has to be there still for the second click.
    EXPECT_TRUE(::IsWindow(hwnd));
    framework::testing::ClickButton(hwnd, IDCANCEL);
  });
  const INT_PTR result = dialog.DoModal();
  driver.join();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(dialog.actions, 1);
}

TEST_F(DialogTest, ClosingTheWindowCancels) {
  CTestDialog dialog;
  std::thread driver([] {
    HWND hwnd = framework::testing::WaitForWindow("#32770", kCaption);
    ASSERT_NE(hwnd, nullptr);
    ::PostMessageA(hwnd, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  driver.join();
}

TEST_F(DialogTest, MissingTemplateFailsWithMinusOne) {
  // No driver is needed: without a template no dialog opens, and DoModal returns at once instead
  // of waiting.
  framework::CDialog dialog(9999);
  EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
