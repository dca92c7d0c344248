// The dialogs the enhancer and the stabiliser share, worked as a person
// would: the save dialog's storage choice (hidden for "*.dvr", kept across
// file types, remembered), the export progress dialog (bottom centre of a
// 1024 x 768 area on a larger screen; Cancel sets the flag before the window
// goes; export threads outlive it safely) and the About boxes with the
// versions read from version resources.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "enhancer/testing/wine_test_support.h"
#include "enhancer/win32/avi_file_dialog.h"
#include "enhancer/win32/enhancer_about_dlg.h"
#include "enhancer/win32/enhancer_dialogs_resource.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/save_avi_dlg.h"
#include "framework/ini_document.h"
#include "framework/testing/gui_driver.h"

namespace enhancer {
namespace {

using testing::HoldForScreenshot;
using testing::Pump;
using testing::PumpUntil;

constexpr DWORD kWaitMs = 15000;

using base::testing::ScratchDir;

// A language folder of its own in the test's scratch folder, "<folder>QN\QN_en.bin".
std::string LanguageFolder(const ScratchDir& scratch, const char* name, const char* text) {
  const std::string folder = scratch.Path(name) + "\\";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  ::CreateDirectoryA((folder + "QN").c_str(), nullptr);
  EXPECT_TRUE(base::testing::WriteFileBytes(folder + "QN\\QN_en.bin", std::string(text)));
  return folder;
}

CLangTable& EnglishTable(const std::string& folder) {
  static std::vector<std::unique_ptr<CLangTable>> tables;
  tables.push_back(
      std::make_unique<CLangTable>(std::make_unique<Win32LangTableHost>(::GetModuleHandleA(nullptr), folder)));
  tables.back()->SelectLanguageFile(1033);
  return *tables.back();
}

std::string Text(HWND hwnd) {
  char buffer[512] = {};
  ::GetWindowTextA(hwnd, buffer, sizeof buffer);
  return buffer;
}

bool Visible(HWND child) { return child && (::GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) != 0; }

// Selects a file type of the common dialog as a person does with the combo box.
void ChooseFileType(HWND dialog, int index) {
  HWND combo = ::GetDlgItem(dialog, 1136);
  ::SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
  for (WORD code : {CBN_SELCHANGE, CBN_SELENDOK})
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1136, code), reinterpret_cast<LPARAM>(combo));
  ::Sleep(200);
}

const char kFilter[] = "AVI Files (*.avi)|*.avi|DVR Files (*.dvr)|*.dvr||";

TEST(AviFileDialog, StorageChoiceHidesForDvrKeepsItsStateAndIsRemembered) {
  framework::IniDocument profile;
  profile.WriteInt("Save", "StorageCheck", 1);
  CAviFileDialog dialog(FALSE, "avi", "export", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter, nullptr,
                        CAviFileDialog::kEnhancer, &profile);
  dialog.ofn_.lpstrTitle = "Export video";
  struct Seen {
    bool shownAtStart = false, checkedAtStart = false, hiddenForDvr = false, shownAgain = false, keptState = false;
  } seen;
  std::thread person([&] {
    HWND box = framework::testing::WaitForWindow("#32770", "Export video", kWaitMs);
    if (!box) return;
    ::Sleep(300);
    HWND child = dialog.ChoiceWindow();
    HWND check = ::GetDlgItem(child, IDC_AVIFILE_STORAGE);
    seen.shownAtStart = Visible(check);
    seen.checkedAtStart = ::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    HoldForScreenshot("save dialog: AVI type, storage choice shown");
    ChooseFileType(box, 1);
    seen.hiddenForDvr = !Visible(check);
    HoldForScreenshot("save dialog: DVR type, storage choice hidden");
    ChooseFileType(box, 0);
    seen.shownAgain = Visible(check);
    seen.keptState = ::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    ::SendMessageA(check, BM_CLICK, 0, 0);  // unchecked by the person
    ::Sleep(100);
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  person.join();
  EXPECT_TRUE(seen.shownAtStart);
  EXPECT_TRUE(seen.checkedAtStart);  // from the profile
  EXPECT_TRUE(seen.hiddenForDvr);
  EXPECT_TRUE(seen.shownAgain);
  EXPECT_TRUE(seen.keptState);
  EXPECT_FALSE(dialog.StorageChecked());  // the state at the close
  EXPECT_EQ(profile.GetInt("Save", "StorageCheck", -1), 0);
}

TEST(AviFileDialog, StabilizerChoiceStartsWithSpeed) {
  framework::IniDocument profile;  // first run: no values
  CAviFileDialog dialog(FALSE, "avi", "stabilised", OFN_HIDEREADONLY, kFilter, nullptr, CAviFileDialog::kStabilizer,
                        &profile);
  dialog.ofn_.lpstrTitle = "Export stabilised video";
  bool speed = false, storage = true;
  std::thread person([&] {
    HWND box = framework::testing::WaitForWindow("#32770", "Export stabilised video", kWaitMs);
    if (!box) return;
    ::Sleep(300);
    HWND child = dialog.ChoiceWindow();
    speed = ::IsDlgButtonChecked(child, IDC_AVIFILE_CHOICE_SPEED) == BST_CHECKED;
    storage = ::IsDlgButtonChecked(child, IDC_AVIFILE_CHOICE_STORAGE) == BST_CHECKED;
    HoldForScreenshot("stabiliser's save dialog: speed chosen");
    ::SendDlgItemMessageA(child, IDC_AVIFILE_CHOICE_STORAGE, BM_CLICK, 0, 0);
    ::Sleep(100);
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  dialog.DoModal();
  person.join();
  EXPECT_TRUE(speed);
  EXPECT_FALSE(storage);
  EXPECT_TRUE(dialog.StorageChecked());
  EXPECT_FALSE(dialog.SpeedChecked());
  EXPECT_EQ(profile.GetInt("Save", "StorageCheck", -1), 1);
  EXPECT_EQ(profile.GetInt("Save", "SpeedCheck", -1), 0);
}

// Records whether the flag was already set when the window went.
class WatchedSaveDlg : public CSaveAviDlg {
 public:
  using CSaveAviDlg::CSaveAviDlg;
  bool cancelledWhenDestroyed = false;
  bool destroyed = false;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_DESTROY) {
      destroyed = true;
      cancelledWhenDestroyed = IsCancelled() != FALSE;
    }
    return CSaveAviDlg::WindowProc(msg, wp, lp);
  }
};

TEST(SaveAviDlg, SitsAtTheBottomCentreAndCancelStopsTheExport) {
  const ScratchDir scratch;
  ::InitCommonControls();
  const std::string folder =
      LanguageFolder(scratch, "lang-progress", "[SaveAVIDlg]\nIDC_LBL_SAVEAVI=\"Saving the video...\"\n");
  WatchedSaveDlg dialog(CSaveAviDlg::kEnhancer, EnglishTable(folder));
  ASSERT_TRUE(dialog.Create());
  ::ShowWindow(dialog, SW_SHOW);
  Pump(100);
  ASSERT_TRUE(dialog.IsShown());
  RECT r{};
  dialog.GetWindowRect(&r);
  EXPECT_EQ(r.left, (1024 - (r.right - r.left)) / 2);
  EXPECT_EQ(r.bottom, 768);
  EXPECT_GT(::GetSystemMetrics(SM_CYSCREEN), 768);  // on a larger screen all the same
  EXPECT_EQ(dialog.GetDlgItemText(IDC_SAVEAVI_LABEL), "Saving the video...");
  EXPECT_EQ(dialog.GetDlgItemText(IDCANCEL), "Cancel");  // no language text: the resource's

  // An export thread: frames until the flag says stop, the bar moved each time.
  std::shared_ptr<ExportProgress> progress = dialog.Progress();
  progress->SetRange(1000);
  std::atomic<int> frames{0};
  std::atomic<bool> stopped{false};
  std::thread exporter([progress, &frames, &stopped] {
    while (!progress->IsCancelled() && frames < 100000) {
      progress->SetPos(frames++ % 1000);
      ::Sleep(1);
    }
    // Going on touching the link after the window went is harmless.
    for (int i = 0; i < 100; ++i) progress->SetPos(i);
    stopped = true;
  });
  PumpUntil([&] { return frames > 300; });
  HoldForScreenshot("export progress dialog at the bottom centre");
  ASSERT_TRUE(framework::testing::ClickButton(dialog, IDCANCEL));
  ASSERT_TRUE(PumpUntil([&] { return stopped.load(); }));
  exporter.join();
  Pump(50);
  EXPECT_TRUE(dialog.destroyed);
  EXPECT_TRUE(dialog.cancelledWhenDestroyed);
  EXPECT_FALSE(progress->IsShown());
  EXPECT_LT(frames, 100000);
}

TEST(SaveAviDlg, FinishedExportClosesWithoutCancel) {
  const ScratchDir scratch;
  const std::string folder = LanguageFolder(scratch, "lang-progress2", "");
  WatchedSaveDlg dialog(CSaveAviDlg::kStabilizerDvr, EnglishTable(folder));
  ASSERT_TRUE(dialog.Create());
  Pump(50);
  EXPECT_EQ(dialog.GetDlgItemText(IDC_TAMSEL_SAVE_LABEL), "Save to DVR file...");
  std::shared_ptr<ExportProgress> progress = dialog.Progress();
  std::thread exporter([progress] { progress->Close(); });
  exporter.join();
  ASSERT_TRUE(PumpUntil([&] { return dialog.destroyed; }));
  EXPECT_FALSE(dialog.cancelledWhenDestroyed);
  EXPECT_FALSE(progress->IsCancelled());
}

// Reads the About box's lines while it is open, then presses OK.
std::map<int, std::string> ReadAbout(CEnhancerAboutDlg& about, const char* title, std::vector<int> ids,
                                     std::string* caption) {
  std::map<int, std::string> lines;
  std::thread person([&] {
    HWND box = framework::testing::WaitForWindow("#32770", title, kWaitMs);
    if (!box) return;
    ::Sleep(200);
    for (int id : ids) lines[id] = Text(::GetDlgItem(box, id));
    *caption = Text(box);
    HoldForScreenshot(title);
    framework::testing::ClickButton(box, IDOK);
  });
  about.DoModal();
  person.join();
  return lines;
}

TEST(AboutDlg, ShowsVersionsFromVersionResources) {
  const ScratchDir scratch;
  // The other programs' folder: the plug-in (here a copy of a library with a
  // version resource); no stabiliser.
  const std::string folder = LanguageFolder(
      scratch, "about", "[AboutDlg]\nIDC_GRP_FILEINFO=\"Versions\"\nIDOK=\"Close\"\nIDD_ABOUTBOX=\"About Vessary\"\n");
  ::CopyFileA((RunningProgramFolder() + "QNRes.dll").c_str(), (folder + "Pimora.dll").c_str(), FALSE);
  ::DeleteFileA((folder + "Brolvin.exe").c_str());
  CEnhancerAboutDlg about(AboutDlgForm::Enhancer(), EnglishTable(folder), true, folder);
  std::string caption;
  auto lines = ReadAbout(about, "About Vessary",
                         {IDC_ABOUT_PRODUCT, IDC_ABOUT_MAKER, IDC_ABOUT_GROUP, IDC_ABOUT_VERSION_SELF,
                          IDC_ABOUT_VERSION_PLUGIN, IDC_ABOUT_VERSION_STABILIZER, IDOK},
                         &caption);
  EXPECT_EQ(lines[IDC_ABOUT_PRODUCT], "Vessary Version 5.1");  // the test program's version 5.1.2.3
  EXPECT_EQ(lines[IDC_ABOUT_MAKER], "");                       // an OEM identity
  EXPECT_EQ(lines[IDC_ABOUT_GROUP], "Versions");
  EXPECT_EQ(lines[IDC_ABOUT_VERSION_SELF], "5.1.2.3");
  EXPECT_EQ(lines[IDC_ABOUT_VERSION_PLUGIN], "1.0.0.0");
  EXPECT_EQ(lines[IDC_ABOUT_VERSION_STABILIZER], "0.0.0.0");  // no such file
  EXPECT_EQ(lines[IDOK], "Close");
}

TEST(AboutDlg, StabilizerFormTakesTheLanguagesProductLine) {
  const ScratchDir scratch;
  const std::string folder =
      LanguageFolder(scratch, "about-tamsel",
                     "[AboutDlg]\nIDC_LBL_TAMSEL_PRODUCTNAME=\"Brolvin %d.%d (%s)\"\nIDD_TAMSEL_ABOUTBOX=\"Tamsel\"\n");
  // The test's resource script puts the stabiliser's About box at 101.
  CEnhancerAboutDlg about(AboutDlgForm::Stabilizer(101), EnglishTable(folder), false, folder);
  std::string caption;
  auto lines = ReadAbout(about, "Tamsel", {IDC_TAMSEL_ABOUT_PRODUCT, IDC_TAMSEL_ABOUT_MAKER, IDC_TAMSEL_ABOUT_VERSION},
                         &caption);
  // A text with more than the two numbers is shown as it stands, never used as a format.
  EXPECT_EQ(lines[IDC_TAMSEL_ABOUT_PRODUCT], "Brolvin %d.%d (%s)");
  EXPECT_EQ(lines[IDC_TAMSEL_ABOUT_MAKER], "QUELMAR video suite");
  EXPECT_EQ(lines[IDC_TAMSEL_ABOUT_VERSION], "5.1.2.3");
}

}  // namespace
}  // namespace enhancer
