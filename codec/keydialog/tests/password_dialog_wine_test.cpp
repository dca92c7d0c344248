// The two password dialogs of Ostrel.dll under a real window system, worked
// from a second thread the way a person would: find the dialog, type into
// its edits, click its buttons, answer its message boxes.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "codec/keydialog/testing/ostrel_under_test.h"
#include "framework/testing/gui_driver.h"

namespace keydialog {
namespace {

using framework::testing::GetControlText;
using framework::testing::SetControlText;
using framework::testing::WaitForWindow;
using framework::testing::WaitForWindowGone;

// Windows gives this class to dialog boxes and message boxes alike, so the title has to tell them
// apart.
constexpr char kDialogClass[] = "#32770";
constexpr char kDecryptionTitle[] = "Video Decryption";
constexpr char kEncryptionTitle[] = "Video Encryption";
constexpr int kPassword = 1000, kConfirm = 1001, kShowPassword = 1002, kConfirmLabel = 1003, kPasswordLabel = 1004;

// Posted, so that a click whose handler opens a message box does not block the driver.
void Press(HWND dialog, int id) { ::PostMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Lets a person (or `import -window root`) see the dialog before it is worked.
void HoldForScreenshot() {
  if (const char* hold = std::getenv("KEYDIALOG_TEST_HOLD_MS")) ::Sleep(std::atoi(hold));
}

// Runs `call`, which shows a dialog titled `title`, while `drive` works the
// dialog from a second thread. A dialog the driver leaves open is cancelled,
// so a failing test cannot hang. Returns the call's result.
int RunDriven(const std::function<int()>& call, const char* title, const std::function<void(HWND)>& drive) {
  // Set by the calling thread once the call is back, and polled by the driver so that it gives up
  // on a dialog that never appears.
  std::atomic<bool> returned{false};
  std::thread driver([&] {
    HWND dialog = nullptr;
    while (!returned && !(dialog = ::FindWindowA(kDialogClass, title))) ::Sleep(10);
    // The call returned without showing the dialog, as when the library fails with -1; drive is
    // then not run.
    if (!dialog) return;
    while (!returned && !::IsWindowVisible(dialog)) ::Sleep(10);
    HoldForScreenshot();
    // Runs on the driver thread while call() is still inside the modal dialog, so the test may
    // read what drive writes only after RunDriven has joined the thread.
    drive(dialog);
    if (!WaitForWindowGone(dialog, 5000)) {
      ADD_FAILURE() << "dialog left open; cancelling it";
      ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
  });
  // The dialog belongs to the thread that makes the call, so the call stays here and the driver
  // gets the second thread. The flag must be set before the join: if no dialog ever came up, the
  // driver would otherwise poll forever and the join would not return.
  const int result = call();
  returned = true;
  driver.join();
  return result;
}

// EnumChildWindows callback that stores the text of a static control in the string passed through
// found. Statics without text, such as one that holds an icon, are skipped; if several have text,
// the last one wins.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM found) {
  char className[32] = {};
  char childText[512] = {};
  ::GetClassNameA(child, className, sizeof className);
  ::GetWindowTextA(child, childText, sizeof childText);
  if (::lstrcmpiA(className, "Static") == 0 && childText[0]) {
    *reinterpret_cast<std::string*>(found) = childText;
  }
  return TRUE;
}

// Waits for the "DVR" message box, closes it with OK and returns its text.
std::string AnswerMessageBox() {
  HWND box = WaitForWindow(kDialogClass, "DVR", 5000);
  if (!box) return "<no message box>";
  HoldForScreenshot();
  std::string text;
  ::EnumChildWindows(box, CollectStaticText, reinterpret_cast<LPARAM>(&text));
  ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  WaitForWindowGone(box, 5000);
  return text;
}

// Gives the mask character of an edit, or a null character when the edit shows its text plainly.
char EchoOf(HWND dialog, int id) {
  return static_cast<char>(::SendDlgItemMessageA(dialog, id, EM_GETPASSWORDCHAR, 0, 0));
}
bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

// Fixture for the dialog tests with the fake dispatcher beside the library. The words start at 77
// and 88, so a test can tell a call that left them alone from one that wrote zeros.
class PasswordDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ostrel_.Loaded()); }

  // Types into the decryption dialog and presses OK; returns the call's result.
  int Decrypt(const std::string& password, int languageId = 0) {
    // The call blocks on this thread until the driver's OK ends the dialog, so word1_ and word2_
    // are settled when it returns.
    return RunDriven([&] { return ostrel_.ask(nullptr, &word1_, &word2_, languageId); }, kDecryptionTitle,
                     [&](HWND dialog) {
                       SetControlText(dialog, kPassword, password);
                       Press(dialog, IDOK);
                     });
  }

  OstrelUnderTest ostrel_{FAKE_DISPATCHER_DLL};
  int word1_ = 77;
  int word2_ = 88;
};

TEST_F(PasswordDialogTest, DecryptionGivesTheDispatcherWordsOfTheFirst99Characters) {
  // The field takes 100 characters; the words come from the first 99, as
  // streams keyed before were keyed.
  struct Case {
    // typed goes into the field, and hashed is what the key must come from. The second case is 99
    // characters long and keeps its final b; the third is 100 long and loses it, so it must give
    // the words of 99 times a.
    std::string typed, hashed;
  } cases[] = {
      {"Secret pw 1", "Secret pw 1"},
      {std::string(98, 'a') + "b", std::string(98, 'a') + "b"},
      {std::string(99, 'a') + "b", std::string(99, 'a')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decrypt(c.typed), 1);
    const auto expected = DirectKeyWords(FAKE_DISPATCHER_DLL, c.hashed);
    EXPECT_EQ(word1_, expected.first) << c.typed.size();
    EXPECT_EQ(word2_, expected.second) << c.typed.size();
  }
}

TEST_F(PasswordDialogTest, DecryptionOfAnEmptyPasswordGivesNoKey) {
  // OK on an empty field still counts as success, and both words are overwritten with zero, unlike
  // a cancel, which leaves 77 and 88.
  EXPECT_EQ(Decrypt(""), 1);
  EXPECT_EQ(word1_, 0);
  EXPECT_EQ(word2_, 0);
}

TEST_F(PasswordDialogTest, DialogIsModalOverTheCallersWindow) {
  HWND parent = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                  nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  bool parentDisabled = false;
  HWND owner = nullptr;
  const int result = RunDriven([&] { return ostrel_.ask(parent, &word1_, &word2_, 0); }, kDecryptionTitle,
                               [&](HWND dialog) {
                                 // The disabled state holds only while the dialog is up, so the
                                 // driver records it, along with the owner, and the test checks
                                 // both after the call.
                                 parentDisabled = !::IsWindowEnabled(parent);
                                 owner = ::GetWindow(dialog, GW_OWNER);
                                 SetControlText(dialog, kPassword, "pw");
                                 Press(dialog, IDOK);
                               });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(parentDisabled);
  EXPECT_EQ(owner, parent);
  // The caller's window is enabled again and still the caller's.
  EXPECT_TRUE(::IsWindow(parent));
  EXPECT_TRUE(::IsWindowEnabled(parent));
  ::DestroyWindow(parent);
}

TEST_F(PasswordDialogTest, CancelLeavesTheKeyWordsAlone) {
  // Both dialogs run against the same two words, which are not reset in between, so the second
  // pass also expects 77 and 88 from the start.
  const struct {
    const char* title;
    std::function<int()> call;
  } dialogs[] = {
      {kDecryptionTitle, [&] { return ostrel_.ask(nullptr, &word1_, &word2_, 0); }},
      {kEncryptionTitle, [&] { return ostrel_.open(nullptr, &word1_, &word2_, 0); }},
  };
  for (const auto& dialog : dialogs) {
    EXPECT_EQ(RunDriven(dialog.call, dialog.title,
                        [](HWND hwnd) {
                          SetControlText(hwnd, kPassword, "typed");
                          Press(hwnd, IDCANCEL);
                        }),
              2)
        << dialog.title;
    EXPECT_EQ(word1_, 77);
    EXPECT_EQ(word2_, 88);
  }
}

TEST_F(PasswordDialogTest, EncryptionMismatchWarnsAndKeepsTheDialogOpen) {
  std::string message;
  std::string keptPassword;
  std::string keptConfirmation;
  // The driver enters a confirmation with two letters swapped, answers the warning, reads both
  // fields back, corrects the confirmation alone and presses OK again. The call returns once, with
  // the result of the second try.
  const int result = RunDriven([&] { return ostrel_.open(nullptr, &word1_, &word2_, 0); }, kEncryptionTitle,
                               [&](HWND dialog) {
                                 SetControlText(dialog, kPassword, "first try");
                                 SetControlText(dialog, kConfirm, "first tyr");
                                 Press(dialog, IDOK);
                                 // The box is modal over the dialog, so it has to be answered
                                 // before the fields are read and corrected.
                                 message = AnswerMessageBox();
                                 keptPassword = GetControlText(dialog, kPassword);
                                 keptConfirmation = GetControlText(dialog, kConfirm);
                                 SetControlText(dialog, kConfirm, "first try");
                                 Press(dialog, IDOK);
                               });
  EXPECT_EQ(message, "Password not match!");
  EXPECT_EQ(keptPassword, "first try");
  EXPECT_EQ(keptConfirmation, "first tyr");
  EXPECT_EQ(result, 1);
  const auto expected = DirectKeyWords(FAKE_DISPATCHER_DLL, "first try");
  EXPECT_EQ(word1_, expected.first);
  EXPECT_EQ(word2_, expected.second);
}

TEST_F(PasswordDialogTest, EncryptionRefusesAnEmptyPassword) {
  std::string message;
  bool stayedOpen = false;
  const int result = RunDriven([&] { return ostrel_.open(nullptr, &word1_, &word2_, 0); }, kEncryptionTitle,
                               [&](HWND dialog) {
                                 // Neither field was filled, so the two are equal and the verdict
                                 // is Empty, not Mismatch.
                                 Press(dialog, IDOK);
                                 message = AnswerMessageBox();
                                 ::Sleep(100);
                                 // Looked at after the pause, so a dialog that closed behind its
                                 // warning would be noticed.
                                 stayedOpen = ::IsWindowVisible(dialog) != FALSE;
                                 Press(dialog, IDCANCEL);
                               });
  EXPECT_EQ(message, "Please enter a password.");
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(word1_, 77);
  EXPECT_EQ(word2_, 88);
}

TEST_F(PasswordDialogTest, ShowPasswordTogglesTheEchoAndSkipsTheConfirmation) {
  struct State {
    char echo;
    bool confirmVisible;
    bool labelVisible;
  } before{}, shown{}, hiddenAgain{};
  const int result =
      RunDriven([&] { return ostrel_.open(nullptr, &word1_, &word2_, 0); }, kEncryptionTitle,
                [&](HWND dialog) {
                  const auto state = [&] {
                    return State{EchoOf(dialog, kPassword), Visible(dialog, kConfirm), Visible(dialog, kConfirmLabel)};
                  };
                  SetControlText(dialog, kPassword, "plain");
                  SetControlText(dialog, kConfirm, "something else");
                  before = state();
                  // Three clicks in all: the first shows the password, the second masks it again,
                  // and the third shows it once more, so that OK is pressed with the confirmation
                  // hidden.
                  framework::testing::ClickButton(dialog, kShowPassword);
                  shown = state();
                  framework::testing::ClickButton(dialog, kShowPassword);
                  hiddenAgain = state();
                  framework::testing::ClickButton(dialog, kShowPassword);
                  Press(dialog, IDOK);  // closes although the hidden confirmation differs
                });
  EXPECT_EQ(before.echo, '*');
  EXPECT_TRUE(before.confirmVisible && before.labelVisible);
  EXPECT_EQ(shown.echo, '\0');
  EXPECT_FALSE(shown.confirmVisible || shown.labelVisible);
  EXPECT_EQ(hiddenAgain.echo, '*');
  EXPECT_TRUE(hiddenAgain.confirmVisible && hiddenAgain.labelVisible);
  EXPECT_EQ(result, 1);
  const auto expected = DirectKeyWords(FAKE_DISPATCHER_DLL, "plain");
  EXPECT_EQ(word1_, expected.first);
  EXPECT_EQ(word2_, expected.second);
}

// Language value 7 selects crypt_ger.bin in the Cryption folder beside the test program. The file
// written here holds only some of the texts, so the test covers both texts from the file and
// built-in ones.
TEST_F(PasswordDialogTest, TextsComeFromTheLanguageFileOfTheHostFolder) {
  const std::string folder = TestProgramFolder() + "\\Cryption";
  const std::string file = folder + "\\crypt_ger.bin";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // library reads it. The decryption title has a section of its own, while its labels sit in the
  // encryption dialog's section. The line break in the last entry is stored as a backslash
  // followed by n.
  std::ofstream(file) << "[IDD_CRYPTION_DIALOG]\n"
                         "IDC_ENTER_PASSWORD=\"Kennwort:\"\n"
                         "IDOK=\"Weiter\"\n"
                         "[IDD_DECRYPTION_DLG]\n"
                         "IDD_DECRYPTION_DLG=\"Video-Entschluesselung\"\n"
                         "[IDD_MESSAGE]\n"
                         "IDD_PASSWORD_NotMatch=\"Kennwoerter\\nungleich!\"\n";

  std::string label, button;
  EXPECT_EQ(RunDriven([&] { return ostrel_.ask(nullptr, &word1_, &word2_, 7); }, "Video-Entschluesselung",
                      [&](HWND dialog) {
                        label = GetControlText(dialog, kPasswordLabel);
                        button = GetControlText(dialog, IDOK);
                        Press(dialog, IDCANCEL);
                      }),
            2);
  EXPECT_EQ(label, "Kennwort:");
  EXPECT_EQ(button, "Weiter");

  std::string message;
  EXPECT_EQ(RunDriven([&] { return ostrel_.open(nullptr, &word1_, &word2_, 7); }, kEncryptionTitle,
                      [&](HWND dialog) {
                        SetControlText(dialog, kPassword, "a");
                        // The confirmation is still empty, so the password does not match it and
                        // the translated warning appears.
                        Press(dialog, IDOK);
                        message = AnswerMessageBox();
                        Press(dialog, IDCANCEL);
                      }),
            2);
  // The backslash and n of the file become a space and a line break, two characters for two.
  EXPECT_EQ(message, "Kennwoerter \nungleich!");

  // 1031 is not reduced to 7: English, whose file is absent, so the built-in texts.
  EXPECT_EQ(RunDriven([&] { return ostrel_.ask(nullptr, &word1_, &word2_, 1031); }, kDecryptionTitle,
                      [&](HWND dialog) { Press(dialog, IDCANCEL); }),
            2);

  ::DeleteFileA(file.c_str());
  ::RemoveDirectoryA(folder.c_str());
}

TEST(PasswordDialogWithoutDispatcher, BothDialogsFailOnEveryCall) {
  OstrelUnderTest ostrel(nullptr);
  ASSERT_TRUE(ostrel.Loaded());
  // A library of that name elsewhere on the search path (here the program's
  // own folder, searched first) is never handed the password.
  const std::string planted = TestProgramFolder() + "\\OrvCodec51.dll";
  ASSERT_TRUE(::CopyFileA(base::testing::ProgramPath(FAKE_DISPATCHER_DLL).c_str(), planted.c_str(), FALSE));
  int word1 = 77, word2 = 88;
  // A dialog that shows up all the same is cancelled, so the test fails without hanging.
  const auto cancel = [](HWND dialog) { Press(dialog, IDCANCEL); };
  // Two rounds, because a failed first call must not leave anything behind that lets a later one
  // through.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(RunDriven([&] { return ostrel.ask(nullptr, &word1, &word2, 0); }, kDecryptionTitle, cancel), -1);
    EXPECT_EQ(RunDriven([&] { return ostrel.open(nullptr, &word1, &word2, 0); }, kEncryptionTitle, cancel), -1);
  }
  EXPECT_EQ(word1, 77);
  EXPECT_EQ(word2, 88);
  ::DeleteFileA(planted.c_str());
}

TEST(PasswordDialogWithoutDispatcher, FailsAfterAnEarlierSuccessfulCall) {
  OstrelUnderTest ostrel(FAKE_DISPATCHER_DLL);
  ASSERT_TRUE(ostrel.Loaded());
  int word1 = 0, word2 = 0;
  EXPECT_EQ(RunDriven([&] { return ostrel.ask(nullptr, &word1, &word2, 0); }, kDecryptionTitle,
                      [](HWND dialog) {
                        SetControlText(dialog, kPassword, "pw");
                        Press(dialog, IDOK);
                      }),
            1);
  // The dispatcher was unloaded after the call, so it can go now.
  ASSERT_TRUE(::DeleteFileA((ostrel.Folder() + "\\OrvCodec51.dll").c_str()));
  // Called without a driver, as the failure is expected before any dialog is shown; the earlier
  // success must not carry over once the dispatcher is gone.
  EXPECT_EQ(ostrel.ask(nullptr, &word1, &word2, 0), -1);
  EXPECT_EQ(ostrel.open(nullptr, &word1, &word2, 0), -1);
}

#ifdef REAL_DISPATCHER_DLL
// Runs the decryption dialog against the library named by REAL_DISPATCHER_DLL, and is compiled
// only where that is defined.
TEST(PasswordDialogWithRealDispatcher, GivesTheSameWordsAsTheDispatcher) {
  OstrelUnderTest ostrel(REAL_DISPATCHER_DLL);
  ASSERT_TRUE(ostrel.Loaded());
  int word1 = 0, word2 = 0;
  EXPECT_EQ(RunDriven([&] { return ostrel.ask(nullptr, &word1, &word2, 0); }, kDecryptionTitle,
                      [](HWND dialog) {
                        SetControlText(dialog, kPassword, "Recorder 2026!");
                        Press(dialog, IDOK);
                      }),
            1);
  const auto expected = DirectKeyWords(REAL_DISPATCHER_DLL, "Recorder 2026!");
  EXPECT_EQ(word1, expected.first);
  EXPECT_EQ(word2, expected.second);
  // DirectKeyWords gives 0,0 when the library or its export cannot be loaded, so this rules out a
  // match between two failures.
  EXPECT_NE(expected, std::make_pair(0, 0));
}
#endif

}  // namespace
}  // namespace keydialog
