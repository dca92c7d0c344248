// Drives Glemto.exe the way a person does: the main dialog's buttons, the
// common open and save dialogs (typing the file name), and the message boxes.
// The pictures are written by the player's picture classes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "player/shared/dib_image.h"
#include "player/shared/tbitmap.h"
#include "verifier/resource.h"

namespace verifier {

namespace {

constexpr DWORD kWaitMs = 15000;
const char kLanguageKey[] = "SOFTWARE\\HSK\\DVR\\System";

std::string Text(HWND hwnd) {
  char buffer[1024] = {};
  ::SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

struct WindowSearch {
  DWORD pid;
  const char* title;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<WindowSearch*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  char cls[64] = {};
  ::GetClassNameA(hwnd, cls, sizeof cls);
  if (owner == s->pid && ::IsWindowVisible(hwnd) && std::strcmp(cls, "#32770") == 0 && Text(hwnd) == s->title) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// A visible dialog of the process with this title.
HWND FindDialog(DWORD pid, const char* title) {
  WindowSearch search{pid, title, nullptr};
  ::EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the first of the titles to appear; its index in `which`.
HWND WaitForDialog(DWORD pid, const std::vector<const char*>& titles, size_t* which = nullptr) {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < kWaitMs) {
    for (size_t i = 0; i < titles.size(); ++i) {
      if (HWND hwnd = FindDialog(pid, titles[i])) {
        if (which) *which = i;
        return hwnd;
      }
    }
    ::Sleep(20);
  }
  return nullptr;
}

void Click(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Waits until the window's thread is back in its message loop (a sent
// message is only handled there), so the work of the last click is done.
void WaitIdle(HWND hwnd) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result);
}

// Waits until a window has gone.
void WaitGone(HWND hwnd) {
  const DWORD start = ::GetTickCount();
  while (::IsWindow(hwnd) && ::GetTickCount() - start < kWaitMs) ::Sleep(20);
}

// The text of a message box: its longest static text.
std::string MessageBoxText(HWND box) {
  std::string longest;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char cls[64] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    const std::string text = Text(child);
    if (_stricmp(cls, "Static") == 0 && text.size() > longest.size()) longest = text;
  }
  return longest;
}

// Types the path into a common file dialog and presses its OK button.
bool AnswerFileDialog(HWND dialog, const std::string& path) {
  HWND name = ::GetDlgItem(dialog, 0x47C);        // the file-name combo box
  if (!name) name = ::GetDlgItem(dialog, 0x480);  // the file-name edit of the older layout
  if (!name) return false;
  ::SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  Click(dialog, IDOK);
  return true;
}

// A 24-bit test card whose 8x8 blocks are each one colour, so an edit inside
// a block always changes that block's statistics.
void MakeCard(player::TBitmap* bitmap, int width, int height) {
  ASSERT_TRUE(bitmap->Create(width, height, 24));
  const uint64_t stride = player::DibStride(width, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bitmap->Bits() + y * stride + x * 3;
      const int bx = x / 8, by = y / 8;
      p[0] = uint8_t(96 + bx * 4);                  // blue
      p[1] = uint8_t(64 + by * 5);                  // green
      p[2] = uint8_t(((bx + by) % 2) ? 200 : 120);  // red: a chequer
    }
  }
}

std::vector<uint8_t> Pixels(const player::CDibImage& image) {
  return std::vector<uint8_t>(image.GetBits(), image.GetBits() + image.GetBitsSize());
}

class GlemtoProgram : public ::testing::Test {
 protected:
  // The program folder and the pictures, shared by the suite's tests.
  static void SetUpTestSuite() {
    scratch_ = new base::testing::ScratchDir();
    folder_ = scratch_->Path("program");
    ::CreateDirectoryA(folder_.c_str(), nullptr);
    ::CreateDirectoryA((folder_ + "\\Glemto").c_str(), nullptr);
    ASSERT_TRUE(::CopyFileA(base::testing::ProgramPath(GLEMTO_EXE).c_str(), (folder_ + "\\Glemto.exe").c_str(), FALSE));

    // A snapshot as the player saves it, and a copy with a few pixels painted over.
    player::TBitmap card;
    MakeCard(&card, 320, 240);
    clean_ = scratch_->Path("clean.bmp");
    ASSERT_EQ(card.SaveBmp(clean_, true), player::BmpSaveResult::kSaved);
    player::CDibImage tampered;
    ASSERT_TRUE(tampered.LoadBmp(clean_));
    const uint64_t stride = player::DibStride(320, 24);
    for (int y = 97; y < 100; ++y) {
      for (int x = 81; x < 84; ++x) std::memset(tampered.GetBits() + y * stride + x * 3, 0x20, 3);
    }
    tampered_ = scratch_->Path("tampered.bmp");
    ASSERT_TRUE(tampered.SaveBmp(tampered_));

    player::TBitmap odd;
    MakeCard(&odd, 641, 480);
    oddSize_ = scratch_->Path("641x480.bmp");
    ASSERT_EQ(odd.SaveBmp(oddSize_, true), player::BmpSaveResult::kSavedWithoutWatermark);
    player::TBitmap palette;
    ASSERT_TRUE(palette.Create(64, 64, 8));
    eightBit_ = scratch_->Path("8bit.bmp");
    ASSERT_EQ(palette.SaveBmp(eightBit_, false), player::BmpSaveResult::kSaved);
  }

  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  void SetUp() override { SetLanguage(-1); }

  void TearDown() override {
    if (process_.hProcess) {
      if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 1);
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
    SetLanguage(-1);
  }

  // -1 removes the registry key, so the program finds no language setting.
  static void SetLanguage(long id) {
    if (id < 0) {
      ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kLanguageKey);
      return;
    }
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kLanguageKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD value = static_cast<DWORD>(id);
    ::RegSetValueExA(key, "Language", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    ::RegCloseKey(key);
  }

  HWND Start() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string exe = folder_ + "\\Glemto.exe";
    if (!::CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                          &process_)) {
      return nullptr;
    }
    return WaitForDialog(process_.dwProcessId, {"Glemto"});
  }

  HWND WaitFor(const std::vector<const char*>& titles, size_t* which = nullptr) {
    return WaitForDialog(process_.dwProcessId, titles, which);
  }

  // Load Source Image, answering the open dialog with `path`.
  void Load(HWND main, const std::string& path) {
    Click(main, IDC_BTN_LOADIMAGE);
    HWND open = WaitFor({"Open"});
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(AnswerFileDialog(open, path));
    WaitGone(open);
    WaitIdle(main);  // the picture is loaded and the buttons updated
  }

  // Presses a button that must bring up a message box; returns its text and closes it.
  std::string ExpectBox(HWND main, int button, const char* caption) {
    Click(main, button);
    HWND box = WaitFor({caption});
    if (!box) return "<no box titled " + std::string(caption) + ">";
    const std::string text = MessageBoxText(box);
    if (const char* hold = std::getenv("GLEMTO_HOLD_MS")) ::Sleep(std::atoi(hold));  // time for a screenshot
    Click(box, IDOK);
    WaitGone(box);  // a box still on screen would be taken for the next one
    WaitIdle(main);
    return text;
  }

  // Save Processed Image into `path`; false when a message box came first.
  bool Save(HWND main, const std::string& path) {
    ::DeleteFileA(path.c_str());
    Click(main, IDC_BTN_SAVEPRCIMAGE);
    size_t which = 0;
    HWND dialog = WaitFor({"Save As", "Warning", "Error"}, &which);
    if (!dialog || which != 0) return false;
    if (!AnswerFileDialog(dialog, path)) return false;
    const DWORD start = ::GetTickCount();
    while (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && ::GetTickCount() - start < kWaitMs) {
      ::Sleep(20);
    }
    ::Sleep(200);  // let the writer finish
    return true;
  }

  void Quit(HWND main) {
    Click(main, IDOK);
    ASSERT_EQ(::WaitForSingleObject(process_.hProcess, kWaitMs), WAIT_OBJECT_0);
    DWORD code = 1;
    ::GetExitCodeProcess(process_.hProcess, &code);
    EXPECT_EQ(code, 0u);
  }

  static base::testing::ScratchDir* scratch_;
  static std::string folder_, clean_, tampered_, oddSize_, eightBit_;
  PROCESS_INFORMATION process_{};
};

base::testing::ScratchDir* GlemtoProgram::scratch_ = nullptr;
std::string GlemtoProgram::folder_, GlemtoProgram::clean_, GlemtoProgram::tampered_, GlemtoProgram::oddSize_,
    GlemtoProgram::eightBit_;

TEST_F(GlemtoProgram, CleanSnapshotVerifiesWithoutMessageAndSavesUnchanged) {
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(main, IDC_BTN_VERIFY)));
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(main, IDC_BTN_EMBED)));
  Load(main, clean_);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(main, IDC_BTN_VERIFY)));
  Click(main, IDC_BTN_VERIFY);
  const std::string out = scratch_->Path("clean_processed.bmp");
  ASSERT_TRUE(Save(main, out)) << "a message box came up for an intact picture";

  player::CDibImage source, processed;
  ASSERT_TRUE(source.LoadBmp(clean_));
  ASSERT_TRUE(processed.LoadBmp(out));
  EXPECT_EQ(Pixels(processed), Pixels(source));
  Quit(main);
}

TEST_F(GlemtoProgram, TamperedSnapshotWarnsAndPaintsExactlyTheAlteredBlock) {
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  Load(main, tampered_);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_VERIFY, "Warning"), "The image is invalid!");
  const std::string out = scratch_->Path("tampered_processed.bmp");
  ASSERT_TRUE(Save(main, out));

  // Expected: the tampered picture with block (10, 12) white inside a black ring.
  player::CDibImage expected, processed;
  ASSERT_TRUE(expected.LoadBmp(tampered_));
  const uint64_t stride = player::DibStride(320, 24);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const bool inner = i >= 1 && i <= 6 && j >= 1 && j <= 6;
      std::memset(expected.GetBits() + (96 + i) * stride + (80 + j) * 3, inner ? 255 : 0, 3);
    }
  }
  ASSERT_TRUE(processed.LoadBmp(out));
  EXPECT_TRUE(Pixels(processed) == Pixels(expected));

  // A new source drops the processed picture of the old one.
  Load(main, clean_);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_SAVEPRCIMAGE, "Error"), "No image data can be saved!");
  Quit(main);
}

TEST_F(GlemtoProgram, RefusalsShowTheirMessages) {
  HWND main = Start();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_SAVEPRCIMAGE, "Error"), "No image data can be saved!");
  Load(main, oddSize_);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_VERIFY, "Error"), "The image size is invalid!");

  // An 8-bit picture has no red channel to check: refused at loading.
  Click(main, IDC_BTN_LOADIMAGE);
  HWND open = WaitFor({"Open"});
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(AnswerFileDialog(open, eightBit_));
  HWND box = WaitFor({"Error"});
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), "The image format is not supported!");
  Click(box, IDOK);
  WaitGone(box);
  Quit(main);
}

TEST_F(GlemtoProgram, LanguageFileChosenByTheRegistryReplacesTexts) {
  const std::string file = folder_ + "\\Glemto\\GQString_ger.bin";
  const char* text =
      "[StringTable]\r\nIDS_VerifyError=Das Bild wurde veraendert!\r\n"
      "[IDD_GLEMTO_DIALOG]\r\nIDD_GLEMTO_DIALOG=Glemto Pruefung\r\nIDC_BTN_VERIFY=Bild pruefen\r\nIDOK=Ende\r\n"
      "[IDD_ABOUTBOX]\r\nIDC_STC_Version=Version eins\r\n";
  HANDLE handle = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(handle, text, DWORD(std::strlen(text)), &written, nullptr);
  ::CloseHandle(handle);
  SetLanguage(7);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  const std::string exe = folder_ + "\\Glemto.exe";
  ASSERT_TRUE(::CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                               &process_));
  HWND main = WaitFor({"Glemto Pruefung"});
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Text(::GetDlgItem(main, IDC_BTN_VERIFY)), "Bild pruefen");
  EXPECT_EQ(Text(::GetDlgItem(main, IDOK)), "Ende");
  EXPECT_EQ(Text(::GetDlgItem(main, IDC_BTN_LOADIMAGE)), "Load Source Image");  // not in the file

  Click(main, IDC_BTN_ABOUTBOX);
  HWND about = WaitFor({"About Glemto"});
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(Text(::GetDlgItem(about, IDC_STC_Version)), "Version eins");
  Click(about, IDOK);

  Load(main, tampered_);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_VERIFY, "Warning"), "Das Bild wurde veraendert!");
  // Messages the file lacks keep the built-in text.
  Load(main, oddSize_);
  EXPECT_EQ(ExpectBox(main, IDC_BTN_VERIFY, "Error"), "The image size is invalid!");
  Quit(main);
  ::DeleteFileA(file.c_str());
}

}  // namespace

}  // namespace verifier
