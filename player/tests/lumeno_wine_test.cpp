// Drives Lumeno.exe from a copy of the installed program folder (in a folder
// whose name has a space, copied by lumeno_wine_test.sh) the way a person does: skin buttons clicked on the
// main window, popup menus answered by keyboard, the source dialogs, the
// common file dialogs and the message boxes. A generated kind-3 recorder disk
// is linked as \\.\PhysicalDrive6 and listed in the registry's disk list; a
// generated backup folder is picked in the shell's folder browser. Screen
// pixels show what the player drew; SUITE_SCREENSHOTS=<folder> keeps a
// picture of every layout and dialog.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/dib_layout.h"
#include "fixtures/disk_image_builder.h"
#include "framework/testing/process_windows.h"
#include "fixtures/dvr_folder_builder.h"
#include "player/app/player_resources.h"
#include "player/app/skin_table.h"
#include "player/shared/tbitmap.h"
#include "player/testing/lumeno_driver.h"

namespace player {

namespace {

std::string gImage;
constexpr int kDrive = 6;
constexpr DWORD kWaitMs = 30000;
const char kDiskName[] = "LUMENO\\TestRecorderDisk";
const std::string kScratch = std::string("Z:") + SUITE_TEST_SCRATCH;

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string Scratch(const std::string& name) { return Backslashed(kScratch + "/" + name); }

namespace ft = framework::testing;
using ft::AnswerFileDialog;
using ft::ChildOfClass;
using ft::FindWindowOf;
using ft::HasChildOfClass;
using ft::MessageBoxText;
using ft::SelectedTreeText;
using ft::WaitFor;
using ft::WaitGone;
using ft::WaitIdle;

std::string Text(HWND hwnd) { return ft::WindowText(hwnd); }
std::string ClassOf(HWND hwnd) { return ft::WindowClass(hwnd); }
DWORD ProcessOf(HWND hwnd) { return ft::ProcessOfWindow(hwnd); }
void ClickControl(HWND dialog, int id) { ft::PostClick(dialog, id); }
HWND WaitForDialog(DWORD pid, const std::string& title, DWORD timeoutMs = kWaitMs) {
  return ft::WaitForDialogOf(pid, title, timeoutMs);
}
HWND WaitForMessage(DWORD pid, const std::string& part, DWORD timeoutMs = kWaitMs) {
  return ft::WaitForMessageOf(pid, part, timeoutMs);
}

void CloseMessage(HWND box) {
  ClickControl(box, IDOK);
  WaitGone(box);
}

// ------------------------------------------------------------------ screen

struct Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
  bool operator==(const Shot& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
};

Shot Capture(int x, int y, int width, int height) {
  Shot shot;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, dib);
  ::BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY);
  ::GdiFlush();
  shot.width = width;
  shot.height = height;
  shot.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(width) * height);
  for (uint32_t& p : shot.pixels) p &= 0xFFFFFF;
  ::SelectObject(memory, old);
  ::DeleteObject(dib);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

// Keeps a picture of the screen when SUITE_SCREENSHOTS names a folder.
void Screenshot(const std::string& name) {
  const char* folder = std::getenv("SUITE_SCREENSHOTS");
  if (!folder || !*folder) return;
  ::Sleep(400);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  const Shot shot = Capture(0, 0, w, h);
  TBitmap picture;
  if (!picture.Create(w, h, 24)) return;
  const size_t stride = static_cast<size_t>(base::DibStride(w, 24));
  for (int y = 0; y < h; ++y) {
    uint8_t* row = picture.Bits() + stride * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = shot.At(x, y);
      row[3 * x] = uint8_t(p);
      row[3 * x + 1] = uint8_t(p >> 8);
      row[3 * x + 2] = uint8_t(p >> 16);
    }
  }
  picture.SaveBmp(std::string(folder) + "\\" + name + ".bmp", false);
}

// Pixels of a skin image that differ from the screen where it is drawn
// (magenta pixels are the background's and are skipped).
int SkinMismatches(const std::string& file, int x, int y) {
  TBitmap image;
  if (!image.Load(file) || image.InfoHeader().biBitCount != 24) return -1;
  const int w = image.Width(), h = image.Height();
  const Shot shot = Capture(x, y, w, h);
  const size_t stride = static_cast<size_t>(base::DibStride(w, 24));
  int differ = 0;
  for (int row = 0; row < h; ++row) {
    const uint8_t* p = image.Bits() + stride * (h - 1 - row);
    for (int col = 0; col < w; ++col, p += 3) {
      const uint32_t rgb = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
      if (rgb != 0xFF00FF && shot.At(col, row) != rgb) ++differ;
    }
  }
  return differ;
}

bool SliderHasColour(uint32_t rgb) {
  const Shot slider = Capture(kPositionSlider.x, kPositionSlider.y, 736, 22);
  for (uint32_t p : slider.pixels)
    if (p == rgb) return true;
  return false;
}

Shot TimePanel() { return Capture(457, 632, 352, 18); }
Shot VideoArea() { return Capture(27, 21, 796, 596); }

// Whether what `look` captures changes from `before` within the time
// (playback under a loaded machine may run slower than the clock).
bool Changes(const std::function<Shot()>& look, const Shot& before, DWORD timeoutMs = 15000) {
  const DWORD start = ::GetTickCount();
  do {
    ::Sleep(200);
    if (!(look() == before)) return true;
  } while (::GetTickCount() - start < timeoutMs);
  return false;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SameDisplay(const DEVMODEA& a, const DEVMODEA& b) {
  return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel;
}

DEVMODEA CurrentDisplay() {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  ::EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
  return mode;
}

// A printer whose port is a file: Wine's PostScript driver writes each job
// there. The driver needs a PPD; a minimal one of ours serves.
const char kPrinterName[] = "Lumeno Test Printer";
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"LUMENO.PPD\"\n*Manufacturer: \"Lumeno\"\n"
    "*Product: \"(Lumeno test printer)\"\n*ModelName: \"Lumeno Test Printer\"\n"
    "*ShortNickName: \"Lumeno Test Printer\"\n*NickName: \"Lumeno Test Printer\"\n*PSVersion: \"(3010.000) 0\"\n"
    "*LanguageLevel: \"3\"\n*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: A4\n"
    "*PageRegion A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n";

bool InstallFilePrinter(const std::string& unixPath) {
  char folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!::GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &needed))
    return false;
  std::ofstream(std::string(folder) + "\\lumeno_test.ppd", std::ios::binary) << kPpd;
  DRIVER_INFO_3A driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>("Wine PostScript Driver");
  driver.pEnvironment = const_cast<char*>("Windows NT x86");
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pDataFile = const_cast<char*>("lumeno_test.ppd");
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  ::AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver));
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<char*>(kPrinterName);
  info.pPortName = const_cast<char*>(unixPath.c_str());  // a Unix path: the job goes to that file
  info.pDriverName = const_cast<char*>("Wine PostScript Driver");
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  HANDLE printer = ::AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (printer) ::ClosePrinter(printer);
  return ::SetDefaultPrinterA(kPrinterName) != 0;
}

void RemoveFilePrinter() {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (::OpenPrinterA(const_cast<char*>(kPrinterName), &printer, &access)) {
    ::DeletePrinter(printer);
    ::ClosePrinter(printer);
  }
}

// ------------------------------------------------------------------ the program

class LumenoProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RemoveFilePrinter();                  // the machine has none until the print test adds one
    folder_ = Scratch("lumeno program");  // a copy of the installed folder, made by the wrapper script
    ASSERT_NE(::GetFileAttributesA((folder_ + "\\Lumeno.exe").c_str()), INVALID_FILE_ATTRIBUTES);

    // Two events of 16 channels; the first long enough for the slider.
    fixtures::DiskLayout disk;
    disk.kind = 3;
    disk.streams = 4;
    disk.diskBytes = 2ull << 30;
    fixtures::EventLayout first;
    first.startSeconds = 3351u * 86400u + 7 * 3600;  // 2009-03-05 07:00:00
    first.seconds = 12;
    fixtures::EventLayout second = first;
    second.startSeconds += 3600;
    second.seconds = 4;
    second.recordType = 2;
    disk.events = {first, second};
    fixtures::BuildDiskImage(disk, gImage);

    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Disk\\Enum", 0, nullptr, 0,
                                KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD count = kDrive + 1;
    ::RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
    ::RegSetValueExA(key, std::to_string(kDrive).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kDiskName),
                     sizeof kDiskName);
    ::RegCloseKey(key);

    backup_ = Scratch("lumeno backup");
    fixtures::DvrFolderLayout folderLayout;
    folderLayout.channels = {0, 1, 2, 3};
    folderLayout.hours = {7, 8};
    folderLayout.secondsPerFile = 20;
    fixtures::BuildDvrFolder(folderLayout, backup_);
  }

  static void TearDownTestSuite() { RemoveFilePrinter(); }

  void SetUp() override { WriteFile(folder_ + "\\VYL.ini", std::string("32774\0\0\0\0\0", 10)); }

  void TearDown() override {
    // A test that failed half-way leaves the player running: it is asked to
    // close first (a killed program can leave the shell's state behind).
    if (lumeno_ && ::WaitForSingleObject(lumeno_->Process(), 0) == WAIT_TIMEOUT) {
      for (HWND box; (box = FindWindowOf(Pid(), [](HWND h) { return ClassOf(h) == "#32770"; }));) {
        ::PostMessageA(box, WM_CLOSE, 0, 0);
        WaitGone(box);
        if (::IsWindowVisible(box)) break;
      }
      DWORD code = 0;
      if (!lumeno_->Close(&code, 10000)) ::TerminateProcess(lumeno_->Process(), 1);
    }
    lumeno_.reset();
    if (second_.hProcess) {
      if (::WaitForSingleObject(second_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(second_.hProcess, 1);
      ::CloseHandle(second_.hProcess);
      ::CloseHandle(second_.hThread);
      second_ = PROCESS_INFORMATION{};
    }
    // A player that was killed leaves its windows to Wine for a moment.
    WaitFor([] { return ::FindWindowA("Lumeno", nullptr) ? nullptr : HWND(1); }, 10000);
  }

  HWND Start() {
    lumeno_ = std::make_unique<LumenoDriver>();
    main_ = lumeno_->Start(folder_) ? lumeno_->Main() : nullptr;
    return main_;
  }

  DWORD Pid() const { return lumeno_->Pid(); }
  HANDLE Process() const { return lumeno_->Process(); }
  void Press(const char* name) { lumeno_->Press(name); }
  void PressAndWait(const char* name) { lumeno_->PressAndWait(name); }
  void ChooseFromMenu(const char* button, int item) {
    ASSERT_TRUE(lumeno_->ChooseFromMenu(button, item)) << "no menu for " << button;
  }
  // A dialog; a message box that comes instead fails the test with its text.
  HWND WaitDialog(const std::string& title, DWORD timeoutMs = kWaitMs) {
    std::string message;
    HWND dialog = lumeno_->WaitDialog(title, &message, timeoutMs);
    if (!dialog && !message.empty()) ADD_FAILURE() << "instead of \"" << title << "\": a message \"" << message << "\"";
    return dialog;
  }
  void Settle() { lumeno_->Settle(); }

  // Drags the position knob from where it is to `fraction` of the slider.
  void DragKnobTo(double fraction) {
    const int minimum = kPositionSlider.x + 12 / 2 + 1, range = 736 - 12 - 2;
    const int y = kPositionSlider.y + 11;
    const int from = minimum + 1;  // the knob stands at the beginning
    const int to = minimum + static_cast<int>(range * fraction);
    ::PostMessageA(main_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from, y));
    for (int x = from; x <= to; x += 40) ::PostMessageA(main_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageA(main_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to, y));
    ::PostMessageA(main_, WM_LBUTTONUP, 0, MAKELPARAM(to, y));
    WaitIdle(main_);
  }

  // Recorder disk: open file, recorder disk, our disk, the first event;
  // each dialog is checked and kept in a screenshot on the way.
  void OpenRecorderDisk() {
    const std::string failed = lumeno_->OpenRecorderDisk(kDiskName, 0, [this](const std::string& title, HWND dialog) {
      if (title == "Select File Type") Screenshot("dialog_file_type");
      if (title == "Disk Select") {
        HWND list = ::GetDlgItem(dialog, IDC_DISK_LIST);
        for (int r = 0; r < ListView_GetItemCount(list); ++r) {
          if (ft::ListViewText(Process(), list, r, 2) == kDiskName)
            EXPECT_NE(ft::ListViewText(Process(), list, r, 1).find("GBytes"), std::string::npos);
        }
        Screenshot("dialog_disk_select");
      }
      if (title == "Event Select") {
        HWND rows = ::GetDlgItem(dialog, IDC_EVENT_LIST);
        EXPECT_EQ(ListView_GetItemCount(rows), 2);
        EXPECT_EQ(ft::ListViewText(Process(), rows, 0, 0), "1");
        EXPECT_EQ(ft::ListViewText(Process(), rows, 1, 1), "M");  // type 2 on a kind-3 disk
        EXPECT_EQ(ft::ListViewText(Process(), rows, 0, 2), "2009/03/05 07:00:00");
        EXPECT_EQ(Text(::GetDlgItem(dialog, IDC_PAGE_COUNT)), "/1");
        Screenshot("dialog_event_select");
      }
    });
    ASSERT_EQ(failed, "");
  }

  // Backup folder: open file, backup file, the day folder in the browser,
  // the date dialog with its first hour.
  void OpenBackupFolder() {
    Press("open file");
    HWND type = WaitDialog("Select File Type");
    ASSERT_NE(type, nullptr);
    ClickControl(type, IDC_DVR_RADIO);
    ClickControl(type, IDOK);
    HWND browser =
        WaitFor([this] { return FindWindowOf(Pid(), [](HWND h) { return HasChildOfClass(h, "SysTreeView32"); }); });
    ASSERT_NE(browser, nullptr) << "no folder browser";
    WaitIdle(browser);
    ::Sleep(1000);
    Screenshot("dialog_folder_browser");
    const std::string day = backup_ + "\\2009_03_05";
    ft::RemoteBlock text(Process(), day.size() + 1);
    text.Write(day.c_str(), day.size() + 1);
    HWND tree = ChildOfClass(browser, "SysTreeView32");
    ASSERT_NE(tree, nullptr);
    // The browser fills its tree as it starts; the selection holds once it has.
    const DWORD start = ::GetTickCount();
    while (SelectedTreeText(Process(), tree) != "2009_03_05" && ::GetTickCount() - start < kWaitMs) {
      ::SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(text.At()));
      WaitIdle(browser);
      ::Sleep(300);
    }
    ASSERT_EQ(SelectedTreeText(Process(), tree), "2009_03_05");
    ClickControl(browser, IDOK);
    HWND date = WaitDialog("Playback Date/Time Selection");
    ASSERT_NE(date, nullptr);
    WaitIdle(date);
    HWND ok = ::GetDlgItem(date, IDOK);
    if (!WaitFor([ok] { return ::IsWindowEnabled(ok) ? ok : nullptr; }, 10000)) {
      Screenshot("dialog_date_without_hour");
      FAIL() << "no hour with recordings was chosen in " << Text(::GetDlgItem(date, IDC_FOLDER_PATH));
    }
    EXPECT_EQ(Text(::GetDlgItem(date, IDC_FOLDER_PATH)), backup_ + "\\");
    // Hour 8 of channel 2 (cells are 24 x 19 from (40, 249)).
    ::PostMessageA(date, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40 + 24 * 8 + 12, 249 + 19 + 9));
    WaitIdle(date);
    ::Sleep(300);
    Screenshot("dialog_date_hour08");
    // A click on the row labels chooses nothing.
    ::PostMessageA(date, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 300));
    WaitIdle(date);
    // Back to hour 7, which has all four channels.
    ::PostMessageA(date, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40 + 24 * 7 + 12, 249 + 9));
    WaitIdle(date);
    ClickControl(date, IDOK);
    WaitGone(date);
    Settle();
  }

  void Close(DWORD* exitCode) { ASSERT_TRUE(lumeno_->Close(exitCode, kWaitMs)) << "the player did not end"; }

  // The player draws buttons as its work goes on: the picture must appear
  // within a few seconds.
  bool ShowsSkinImage(const char* file, int x, int y, const char* language = "bmp") {
    const std::string path = folder_ + "\\" + language + "\\" + file;
    const DWORD start = ::GetTickCount();
    do {
      if (SkinMismatches(path, x, y) == 0) return true;
      ::Sleep(100);
    } while (::GetTickCount() - start < 5000);
    return false;
  }

  static std::string folder_, backup_;
  std::unique_ptr<LumenoDriver> lumeno_;
  PROCESS_INFORMATION second_{};
  HWND main_ = nullptr;
};

std::string LumenoProgram::folder_, LumenoProgram::backup_;

TEST_F(LumenoProgram, StartsOnceInTheLanguageOfItsSettingAndGivesTheDisplayBack) {
  WriteFile(folder_ + "\\VYL.ini", std::string("32779\0\0\0\0\0", 10));  // Russian
  const DEVMODEA before = CurrentDisplay();
  ASSERT_NE(Start(), nullptr);
  Screenshot("main_start_russian");
  EXPECT_TRUE(ShowsSkinImage("pb_eventlog0.bmp", 898, 301, "RUS\\bmp"));
  EXPECT_TRUE(ShowsSkinImage("p_date2.bmp", 855, 668, "RUS\\bmp")) << "the date button starts disabled";

  // A second start brings the first window back and ends with code 0.
  ::PostMessageA(main_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_NE(WaitFor([this] { return ::IsIconic(main_) ? main_ : nullptr; }), nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  ASSERT_TRUE(::CreateProcessA((folder_ + "\\Lumeno.exe").c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               folder_.c_str(), &startup, &second_));
  ASSERT_EQ(::WaitForSingleObject(second_.hProcess, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(second_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_NE(WaitFor([this] { return ::IsIconic(main_) ? nullptr : main_; }), nullptr);

  code = 1;
  Close(&code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(SameDisplay(CurrentDisplay(), before));
  EXPECT_EQ(ReadFile(folder_ + "\\VYL.ini"), std::string("32779\0\0\0\0\0", 10));
}

TEST_F(LumenoProgram, PlaysARecorderDiskOpenedThroughTheDialogs) {
  ASSERT_NE(Start(), nullptr);
  OpenRecorderDisk();
  ASSERT_FALSE(HasFailure());
  Screenshot("main_disk_sixteen");
  // Channels 1 to 16 present and shown.
  EXPECT_TRUE(ShowsSkinImage("channel\\ychannel01.bmp", 834, 240));

  const Shot stopped = TimePanel();
  PressAndWait("play");
  EXPECT_TRUE(Changes(TimePanel, stopped)) << "the time panel does not move while playing";

  PressAndWait("One Division");
  ::Sleep(700);
  Screenshot("main_disk_one");
  PressAndWait("Four Division");
  ::Sleep(700);
  Screenshot("main_disk_four");
  EXPECT_TRUE(ShowsSkinImage("channel\\ychannel01.bmp", 834, 240));
  EXPECT_TRUE(ShowsSkinImage("channel\\channel05.bmp", 834, 240 + 24 * 4));
  // The same layout again: the next page of four.
  PressAndWait("Four Division");
  ::Sleep(300);
  EXPECT_TRUE(ShowsSkinImage("channel\\ychannel05.bmp", 834, 240 + 24 * 4));
  EXPECT_TRUE(ShowsSkinImage("channel\\channel01.bmp", 834, 240));
  PressAndWait("Sixteen Division");

  // Paused: a step forward shows the next pictures, a step back the second before.
  PressAndWait("Four Division");
  PressAndWait("play");
  const Shot beforeSteps = TimePanel();
  EXPECT_TRUE(Changes(TimePanel, beforeSteps));
  EXPECT_TRUE(Changes(TimePanel, TimePanel()));  // at least two seconds in
  PressAndWait("pause");
  Settle();
  const Shot video = VideoArea();
  PressAndWait("next");
  Settle();
  EXPECT_FALSE(VideoArea() == video) << "a step forward shows nothing new";
  Shot panel = TimePanel();
  PressAndWait("prev");
  Settle();
  EXPECT_FALSE(TimePanel() == panel) << "a step back does not show the second before";
  panel = TimePanel();
  PressAndWait("fast");
  Settle();
  EXPECT_FALSE(TimePanel() == panel) << "the speed is not shown";
  PressAndWait("slow");
  PressAndWait("slow");
  Settle();
  Screenshot("main_disk_speed_half");
  PressAndWait("fast");

  // A-B from the beginning to the end: markers on the slider.
  PressAndWait("begin");
  PressAndWait("segment");
  PressAndWait("end");
  PressAndWait("segment");
  Settle();
  EXPECT_TRUE(SliderHasColour(0x5ADC78)) << "no A marker";
  EXPECT_TRUE(SliderHasColour(0xFF6E5A)) << "no B marker";
  Screenshot("main_disk_segment");
  PressAndWait("rewind");
  ::Sleep(1500);
  PressAndWait("pause");

  DWORD code = 1;
  Close(&code);
  EXPECT_EQ(code, 0u);
}

TEST_F(LumenoProgram, PlaysABackupFolderOpenedThroughTheDialogs) {
  ASSERT_NE(Start(), nullptr);
  OpenBackupFolder();
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(ShowsSkinImage("p_date0.bmp", 855, 668)) << "the date button is enabled for a folder";
  EXPECT_TRUE(ShowsSkinImage("channel\\uchannel05.bmp", 834, 240 + 24 * 4)) << "channel 5 has no file";
  Screenshot("main_folder_four");
  const Shot panel = TimePanel();
  const Shot video = VideoArea();
  PressAndWait("play");
  EXPECT_TRUE(Changes(TimePanel, panel));
  EXPECT_TRUE(Changes(VideoArea, video));
  PressAndWait("Sixteen Division");
  ::Sleep(700);
  Screenshot("main_folder_sixteen");
  PressAndWait("One Division");
  ::Sleep(700);
  Screenshot("main_folder_one");

  // Full screen: the video window covers the screen until a key is pressed.
  HWND videoWindow = ::FindWindowExA(main_, nullptr, "LumenoVideoWnd", nullptr);
  ASSERT_NE(videoWindow, nullptr);
  auto videoRect = [videoWindow] {
    RECT r{};
    ::GetWindowRect(videoWindow, &r);
    return r;
  };
  PressAndWait("full screen");
  Settle();
  EXPECT_EQ(videoRect().right - videoRect().left, ::GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(videoRect().bottom - videoRect().top, ::GetSystemMetrics(SM_CYSCREEN));
  Screenshot("main_folder_full_screen");
  ::PostMessageA(main_, WM_KEYDOWN, VK_ESCAPE, 0);
  Settle();
  const RECT back = videoRect();
  EXPECT_EQ((std::vector<LONG>{back.left, back.top, back.right, back.bottom}), (std::vector<LONG>{25, 19, 825, 619}));

  // The date button goes straight to the date dialog of the same folder.
  Press("date");
  HWND date = WaitDialog("Playback Date/Time Selection");
  ASSERT_NE(date, nullptr);
  ClickControl(date, IDCANCEL);
  WaitGone(date);
  DWORD code = 1;
  Close(&code);
  EXPECT_EQ(code, 0u);
}

TEST_F(LumenoProgram, SnapshotsExportsAndPrintFromTheMainWindow) {
  ASSERT_NE(Start(), nullptr);
  OpenBackupFolder();
  ASSERT_FALSE(HasFailure());
  PressAndWait("play");
  ::Sleep(1500);

  // Snapshots: JPEG and (with an upper-case extension) BMP.
  const std::string jpeg = Scratch("lumeno_snapshot.jpg");
  const std::string bmp = Scratch("lumeno_snapshot.BMP");
  ::DeleteFileA(jpeg.c_str());
  ::DeleteFileA(bmp.c_str());
  for (const std::string& path : {jpeg, bmp}) {
    ChooseFromMenu("export", 1);
    HWND save = WaitDialog("Save As");
    ASSERT_NE(save, nullptr);
    Screenshot(path == jpeg ? "dialog_snapshot_save" : "dialog_snapshot_save_bmp");
    ASSERT_TRUE(AnswerFileDialog(save, path));
    WaitGone(save);
    WaitIdle(main_);
    EXPECT_NE(WaitFor([&] { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? main_ : nullptr; }),
              nullptr)
        << path;
  }
  ::Sleep(300);
  TBitmap saved;
  ASSERT_TRUE(saved.Load(bmp));
  // The snapshot has the video window's outer size, sunken edge included, so
  // that every 8 x 8 block of it carries the watermark.
  EXPECT_EQ(saved.Width(), 800);
  EXPECT_EQ(saved.Height(), 600);
  EXPECT_EQ(ReadFile(jpeg).substr(0, 2), "\xFF\xD8");

  // A snapshot name of another kind is refused with a message.
  ChooseFromMenu("export", 1);
  HWND save = WaitDialog("Save As");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(AnswerFileDialog(save, Scratch("lumeno_snapshot.png")));
  HWND refused = WaitForMessage(Pid(), ".jpg or .bmp");
  ASSERT_NE(refused, nullptr);
  CloseMessage(refused);

  // Output without a segment: line 18.
  ChooseFromMenu("export", 3);
  HWND noSegment = WaitForMessage(Pid(), "complete segment");
  ASSERT_NE(noSegment, nullptr);
  CloseMessage(noSegment);

  // A at the beginning, B a quarter along the slider (dragged there), then
  // AVI and MPEG-1 exports of the segment.
  PressAndWait("begin");
  PressAndWait("segment");
  DragKnobTo(0.25);
  Settle();
  Screenshot("main_folder_dragged");
  PressAndWait("segment");
  Settle();
  Screenshot("main_folder_segment");
  EXPECT_TRUE(SliderHasColour(0xFF6E5A)) << "no B marker after the drag";
  for (const char* name : {"lumeno_export.avi", "lumeno_export.mpg"}) {
    const std::string path = Scratch(name);
    ::DeleteFileA(path.c_str());
    ChooseFromMenu("export", 3);
    HWND output = WaitDialog("Save As");
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(AnswerFileDialog(output, path));
    HWND progress = WaitDialog("Output File");
    ASSERT_NE(progress, nullptr) << "no progress window";
    EXPECT_EQ(Text(::GetDlgItem(progress, IDC_BUTTON_STOP_OUTPUT)), "Stop");  // from the language file
    Screenshot(std::string("dialog_progress_") + name);
    HWND done = WaitForMessage(Pid(), "The export has finished", 120000);
    ASSERT_NE(done, nullptr) << name;
    CloseMessage(done);
    EXPECT_NE(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  }

  // Print without a printer: a message, nothing else.
  ChooseFromMenu("export", 2);
  HWND noPrinter = WaitForMessage(Pid(), "printer");
  ASSERT_NE(noPrinter, nullptr);
  Screenshot("message_no_printer");
  CloseMessage(noPrinter);

  // Print on a printer that writes PostScript into a file.
  const std::string printed = std::string(SUITE_TEST_SCRATCH) + "/lumeno_print.ps";
  ::DeleteFileA(Backslashed("Z:" + printed).c_str());
  ASSERT_TRUE(InstallFilePrinter(printed));
  ChooseFromMenu("export", 2);
  HWND print = WaitDialog("Print");
  ASSERT_NE(print, nullptr);
  Screenshot("dialog_print");
  ClickControl(print, IDOK);
  WaitGone(print);
  WaitIdle(main_);
  ASSERT_NE(WaitFor([&] {
              return ReadFile(Backslashed("Z:" + printed)).find("%%EOF") != std::string::npos ? main_ : nullptr;
            }),
            nullptr)
      << "nothing was printed into " << printed;
  const std::string postscript = ReadFile(Backslashed("Z:" + printed));
  EXPECT_EQ(postscript.compare(0, 10, "%!PS-Adobe"), 0);
  EXPECT_NE(postscript.find("%%Page: 1"), std::string::npos);
  EXPECT_EQ(postscript.find("2009/03/05"), std::string::npos) << "a record folder prints no time line";
  EXPECT_GT(postscript.size(), 100000u) << "no picture in the print";
  RemoveFilePrinter();

  // Glemto by its path: it finds the BMP snapshot intact.
  PressAndWait("watermark");
  HWND glemto = WaitForDialog(0, "Glemto");
  ASSERT_NE(glemto, nullptr) << "Glemto did not start from its folder";
  const DWORD glemtoPid = ProcessOf(glemto);
  ClickControl(glemto, 1002);  // Load Source Image
  HWND open = WaitForDialog(glemtoPid, "Open");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(AnswerFileDialog(open, bmp));
  WaitGone(open);
  WaitIdle(glemto);
  ClickControl(glemto, 1006);  // Verify
  WaitIdle(glemto);
  ::Sleep(1000);
  Screenshot("glemto_verified_snapshot");
  EXPECT_EQ(WaitForDialog(glemtoPid, "Warning", 1500), nullptr) << "Glemto finds the snapshot altered";
  ClickControl(glemto, IDOK);
  HANDLE glemtoProcess = ::OpenProcess(SYNCHRONIZE, FALSE, glemtoPid);
  if (glemtoProcess) {
    ::WaitForSingleObject(glemtoProcess, kWaitMs);
    ::CloseHandle(glemtoProcess);
  }
  DWORD code = 1;
  Close(&code);
  EXPECT_EQ(code, 0u);
}

TEST_F(LumenoProgram, LanguageSwitchChangesTheSkinWhilePlaybackGoesOn) {
  ASSERT_NE(Start(), nullptr);
  OpenBackupFolder();
  ASSERT_FALSE(HasFailure());
  PressAndWait("play");
  ::Sleep(800);
  EXPECT_TRUE(ShowsSkinImage("pb_eventlog0.bmp", 898, 301));
  ChooseFromMenu("language", 3);  // English, Traditional Chinese, Russian
  WaitIdle(main_);
  ::Sleep(500);
  EXPECT_TRUE(ShowsSkinImage("pb_eventlog0.bmp", 898, 301, "RUS\\bmp"));
  Screenshot("main_folder_russian");
  EXPECT_TRUE(Changes(TimePanel, TimePanel())) << "playback stopped with the language switch";
  DWORD code = 1;
  Close(&code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadFile(folder_ + "\\VYL.ini"), std::string("32779\0\0\0\0\0", 10));
}

TEST_F(LumenoProgram, StartsTheOtherProgramsAndWaitsForTheBackupTool) {
  ASSERT_NE(Start(), nullptr);
  // Without the enhancer the player says so and stays usable.
  const std::string enhancer = folder_ + "\\Lantrive\\Vessary.exe", aside = enhancer + ".aside";
  ASSERT_TRUE(::MoveFileA(enhancer.c_str(), aside.c_str()));
  ChooseFromMenu("advance", 2);
  HWND missing = WaitForMessage(Pid(), "Vessary.exe");
  ASSERT_NE(missing, nullptr);
  Screenshot("message_enhancer_missing");
  CloseMessage(missing);
  EXPECT_TRUE(::IsWindowEnabled(main_));

  // Installed, it starts from its folder under the player's.
  ASSERT_TRUE(::MoveFileA(aside.c_str(), enhancer.c_str()));
  ChooseFromMenu("advance", 2);
  HWND vessary = WaitFor([] { return ::FindWindowA("VessaryMainDialog", nullptr); });
  ASSERT_NE(vessary, nullptr) << "the enhancer did not start";
  Screenshot("enhancer_started");
  HANDLE vessaryProcess = ::OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(vessary));
  ASSERT_NE(vessaryProcess, nullptr);
  ::PostMessageA(vessary, WM_COMMAND, 1004, 0);  // Exit
  EXPECT_EQ(::WaitForSingleObject(vessaryProcess, kWaitMs), WAIT_OBJECT_0);
  ::CloseHandle(vessaryProcess);
  EXPECT_TRUE(::IsWindowEnabled(main_));

  // The backup tool of the installed folder: the player is disabled until
  // the tool, closing, says so.
  ChooseFromMenu("advance", 1);
  HWND tool = WaitFor([] { return FindWindowOf(0, [](HWND h) { return Text(h) == "Drovek Backup"; }); });
  ASSERT_NE(tool, nullptr) << "the backup tool did not start";
  WaitIdle(main_);
  EXPECT_FALSE(::IsWindowEnabled(main_));
  ::PostMessageA(tool, WM_CLOSE, 0, 0);
  EXPECT_NE(WaitFor([this] { return ::IsWindowEnabled(main_) ? main_ : nullptr; }, 10000), nullptr);

  // Exit dialog: Cancel stays, About shows the version, Minimize minimises.
  Press("power");
  HWND exit = WaitDialog("Exit");
  ASSERT_NE(exit, nullptr);
  Screenshot("dialog_exit");
  ClickControl(exit, ID_APP_ABOUT);
  HWND about = WaitDialog("About Lumeno");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(Text(::GetDlgItem(about, IDC_STATIC_VYL)), "Version 7.1.0.23");
  Screenshot("dialog_about");
  ClickControl(about, IDOK);
  WaitGone(about);
  ClickControl(exit, IDC_MINIMIZE_BUTTON);
  EXPECT_NE(WaitFor([this] { return ::IsIconic(main_) ? main_ : nullptr; }), nullptr);
  EXPECT_EQ(::WaitForSingleObject(Process(), 500), static_cast<DWORD>(WAIT_TIMEOUT));
  ::PostMessageA(main_, WM_SYSCOMMAND, SC_RESTORE, 0);
  Press("power");
  exit = WaitDialog("Exit");
  ASSERT_NE(exit, nullptr);
  ClickControl(exit, IDOK);
  ASSERT_EQ(::WaitForSingleObject(Process(), kWaitMs), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(Process(), &code);
  EXPECT_EQ(code, 0u);
}

TEST_F(LumenoProgram, ClosesInTheMiddleOfAnExportWithoutHanging) {
  const DEVMODEA before = CurrentDisplay();
  ASSERT_NE(Start(), nullptr);
  OpenRecorderDisk();
  ASSERT_FALSE(HasFailure());
  PressAndWait("begin");
  PressAndWait("segment");
  PressAndWait("end");
  PressAndWait("segment");
  const std::string path = Scratch("lumeno_closed_export.avi");
  ::DeleteFileA(path.c_str());
  ChooseFromMenu("export", 3);
  HWND output = WaitDialog("Save As");
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(AnswerFileDialog(output, path));
  ASSERT_NE(WaitDialog("Output File"), nullptr);
  ::Sleep(500);
  const DWORD start = ::GetTickCount();
  DWORD code = 1;
  Close(&code);
  EXPECT_LT(::GetTickCount() - start, 20000u);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(SameDisplay(CurrentDisplay(), before));
  EXPECT_NE(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace

}  // namespace player

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--image=", 8) == 0) player::gImage = argv[i] + 8;
  }
  if (player::gImage.empty()) {
    std::fprintf(stderr, "usage: %s --image=<path linked as physicaldrive6>\n", argv[0]);
    return 2;
  }
  return RUN_ALL_TESTS();
}
