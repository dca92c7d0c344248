// Vessary.exe from a copy of its installed folder (under a name with a
// space), driven through its windows under Wine: the start-up refusals, the
// single instance, the main dialog's buttons as the layout places them,
// About, the stabiliser's command line, the settings list with its files,
// exports (finished, cancelled part-way, split where the picture size
// changes) and the lock icon of a keyed stream with its password dialog.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/endian.h"
#include "enhancer/app/main_dialog_layout.h"
#include "enhancer/app/settings_file.h"
#include "enhancer/testing/wine_test_support.h"
#include "fixtures/dvr_folder_builder.h"
#include "framework/testing/process_windows.h"
#include "outside/keying/codec_keying.h"
#include "player/shared/byte_source.h"
#include "player/shared/watermark.h"
#include "storage/file_time.h"

namespace enhancer {
namespace {

namespace ft = framework::testing;

constexpr DWORD kWaitMs = 30000;
constexpr char kWindowClass[] = "VessaryMainDialog";
std::string gFolder;  // the copied program folder, in Windows form

std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps a picture of the screen as a BMP when SUITE_SCREENSHOTS names a folder.
void Screenshot(const std::string& name) {
  const char* folder = std::getenv("SUITE_SCREENSHOTS");
  if (!folder || !*folder) return;
  ::Sleep(400);
  const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP dib = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, dib);
  ::BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  ::GdiFlush();
  const size_t stride = (size_t(w) * 3 + 3) & ~size_t{3};
  std::string file(54, '\0');
  const uint32_t size = uint32_t(54 + stride * h);
  const uint32_t header[] = {size, 0, 54, 40, uint32_t(w), uint32_t(h)};
  file[0] = 'B';
  file[1] = 'M';
  std::memcpy(&file[2], &header[0], 4);
  std::memcpy(&file[10], &header[2], 4);
  std::memcpy(&file[14], &header[3], 4);
  std::memcpy(&file[18], &header[4], 8);
  const uint16_t planes = 1, bitCount = 24;
  std::memcpy(&file[26], &planes, 2);
  std::memcpy(&file[28], &bitCount, 2);
  file.append(static_cast<const char*>(bits), stride * h);
  WriteAll(std::string(folder) + "/vessary_" + name + ".bmp", file);
  ::SelectObject(memory, old);
  ::DeleteObject(dib);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

class VessaryProgram : public ::testing::Test {
 protected:
  void TearDown() override {
    if (process_) {
      if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        if (main_) ::PostMessageA(main_, WM_COMMAND, kCommandExit, 0);
        if (::WaitForSingleObject(process_, 10000) == WAIT_TIMEOUT) ::TerminateProcess(process_, 9);
      }
      ::CloseHandle(process_);
    }
    for (HANDLE p : others_) {
      ::TerminateProcess(p, 9);
      ::CloseHandle(p);
    }
  }

  // Starts Vessary.exe in the program folder; the process handle, or null.
  HANDLE Launch() {
    std::string line = "\"" + gFolder + "\\Vessary.exe\"";
    STARTUPINFOA si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, gFolder.c_str(), &si, &pi)) {
      return nullptr;
    }
    ::CloseHandle(pi.hThread);
    pid_ = pi.dwProcessId;
    return pi.hProcess;
  }

  HWND Start() {
    process_ = Launch();
    if (!process_) return nullptr;
    const DWORD pid = pid_;
    main_ =
        ft::WaitFor([pid] { return ft::FindWindowOf(pid, [](HWND h) { return ft::WindowClass(h) == kWindowClass; }); });
    if (main_) ft::WaitIdle(main_);
    return main_;
  }

  // The message box the program shows at start-up instead of its window; the
  // box is answered and the program must end.
  std::string RefusalMessage() {
    HANDLE p = Launch();
    if (!p) return "(not started)";
    others_.push_back(p);
    HWND box =
        ft::WaitFor([this] { return ft::FindWindowOf(pid_, [](HWND h) { return ft::WindowClass(h) == "#32770"; }); });
    if (!box) return "(no message)";
    const std::string text = ft::MessageBoxText(box);
    Screenshot("refusal_" + std::to_string(others_.size()));
    ft::PostClick(box, IDOK);
    EXPECT_EQ(::WaitForSingleObject(p, kWaitMs), WAIT_OBJECT_0) << "the program did not end after " << text;
    return text;
  }

  // A click on a skin button where the layout file places it.
  void PressButton(unsigned id) {
    const SkinButtonEntry* button = FindSkinButton(id);
    ASSERT_NE(button, nullptr);
    char value[64] = {};
    ::GetPrivateProfileStringA(button->place.section, button->place.key, "", value, sizeof value,
                               (gFolder + "\\QNlayout.bin").c_str());
    ViewRect r;
    ASSERT_TRUE(ParseLayoutRect(value, &r)) << button->place.key;
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ::PostMessageA(main_, WM_MOUSEMOVE, 0, at);
    ::PostMessageA(main_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(main_, WM_LBUTTONUP, 0, at);
  }

  HWND WaitDialog(const std::string& title) { return ft::WaitForDialogOf(pid_, title, kWaitMs); }

  void OpenFile(const std::string& path) {
    PressButton(kCommandOpen);
    HWND dialog = WaitDialog("Open");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ft::AnswerFileDialog(dialog, path));
    ft::WaitGone(dialog);
    ft::WaitIdle(main_);
  }

  // Save Video to the path, in the storage form (the save dialog's check box)
  // or as XviD; the export then runs.
  void StartExport(const std::string& aviPath, bool storage) {
    PressButton(kCommandSaveVideo);
    HWND save = WaitDialog("Save As");
    ASSERT_NE(save, nullptr);
    HWND box = DescendantById(save, kStorageCheckBox);
    ASSERT_NE(box, nullptr) << "no storage choice in the save dialog";
    ::SendMessageA(box, BM_SETCHECK, storage ? BST_CHECKED : BST_UNCHECKED, 0);
    ASSERT_TRUE(ft::AnswerFileDialog(save, aviPath));
    ft::WaitGone(save);
  }

  // The message an export ends with (the box answered), or what was missing.
  std::string ExportOutcome(DWORD timeoutMs, const std::string& screenshot) {
    HWND box = ft::WaitForMessageOf(pid_, "AVI file transfer", timeoutMs);
    if (!box) return "(the export did not end)";
    const std::string text = ft::MessageBoxText(box);
    Screenshot(screenshot);
    ft::PostClick(box, IDOK);
    ft::WaitGone(box);
    return text;
  }

  // Save Image to the path; the file's bytes once it has the expected size.
  std::string SaveImage(const std::string& bmpPath, size_t expectedSize) {
    PressButton(kCommandSaveImage);
    HWND save = WaitDialog("Save As");
    if (!save || !ft::AnswerFileDialog(save, bmpPath)) return "(no save dialog)";
    ft::WaitGone(save);
    ft::WaitFor([&] { return ReadAll(bmpPath).size() == expectedSize ? main_ : nullptr; }, kWaitMs);
    return ReadAll(bmpPath);
  }

  static constexpr int kStorageCheckBox = 1043;

  // A control anywhere under the window (the file dialog's added template
  // sits a level below it).
  static HWND DescendantById(HWND parent, int id) {
    std::pair<int, HWND> search{id, nullptr};
    ::EnumChildWindows(parent, FindId, reinterpret_cast<LPARAM>(&search));
    return search.second;
  }
  static BOOL CALLBACK FindId(HWND child, LPARAM p) {
    auto* search = reinterpret_cast<std::pair<int, HWND>*>(p);
    if (::GetDlgCtrlID(child) != search->first) return TRUE;
    search->second = child;
    return FALSE;
  }

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND main_ = nullptr;
  std::vector<HANDLE> others_;
};

TEST_F(VessaryProgram, StartsOnceAndSecondStartsBringTheFirstForward) {
  ASSERT_NE(Start(), nullptr);
  RECT r;
  ::GetWindowRect(main_, &r);
  EXPECT_EQ(r.right - r.left, 1024);
  EXPECT_EQ(r.bottom - r.top, 768);
  Screenshot("started");
  // Another window titled "Vessary" does not stop a start; a running Vessary does.
  ::ShowWindow(main_, SW_MINIMIZE);
  HANDLE second = Launch();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(::WaitForSingleObject(second, kWaitMs), WAIT_OBJECT_0);
  ::CloseHandle(second);
  EXPECT_FALSE(::IsIconic(main_)) << "the first instance was not restored";
  int windows = 0;
  for (HWND h = ::FindWindowA(kWindowClass, nullptr); h; h = ::FindWindowExA(nullptr, h, kWindowClass, nullptr)) {
    ++windows;
  }
  EXPECT_EQ(windows, 1);

  // Escape, Return and the system close leave it open; Exit ends it.
  ::PostMessageA(main_, WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageA(main_, WM_KEYDOWN, VK_RETURN, 0);
  ::PostMessageA(main_, WM_SYSCOMMAND, SC_CLOSE, 0);
  ft::WaitIdle(main_);
  EXPECT_EQ(::WaitForSingleObject(process_, 500), WAIT_TIMEOUT);
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0);
}

TEST_F(VessaryProgram, RefusesToRunBesideTheRecorderSoftwareOrWithoutItsSkin) {
  // The recorder's own programs, found by their window classes.
  for (const char* cls : {"TKR_QX_V4_0", "DVR"}) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = cls;
    ::RegisterClassA(&wc);
    HWND recorder = ::CreateWindowA(cls, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(RefusalMessage(), "DVR system is running now!\nPlease close DVR and run Vessary again!") << cls;
    ::DestroyWindow(recorder);
  }
  const std::string skin = gFolder + "\\QNRes.dll", aside = gFolder + "\\QNRes.dll.aside";
  ASSERT_TRUE(::MoveFileA(skin.c_str(), aside.c_str()));
  EXPECT_EQ(RefusalMessage(), "QNRes.dll is not found!");
  ASSERT_TRUE(::MoveFileA(aside.c_str(), skin.c_str()));
}

TEST_F(VessaryProgram, AboutShowsTheVersionsOfTheThreePrograms) {
  ASSERT_NE(Start(), nullptr);
  PressButton(kCommandAbout);
  HWND about = WaitDialog("About Vessary");
  ASSERT_NE(about, nullptr);
  Screenshot("about");
  EXPECT_EQ(ft::WindowText(::GetDlgItem(about, 1039)), "Vessary Version 5.1");
  EXPECT_EQ(ft::WindowText(::GetDlgItem(about, 1036)), "5.1.0.0");
  const std::string plugin = ft::WindowText(::GetDlgItem(about, 1038));
  EXPECT_EQ(std::count(plugin.begin(), plugin.end(), '.'), 3) << plugin;
  const bool stabiliserInstalled = ::GetFileAttributesA((gFolder + "\\Brolvin.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!stabiliserInstalled) EXPECT_EQ(ft::WindowText(::GetDlgItem(about, 1042)), "0.0.0.0");
  ft::PostClick(about, IDOK);
  ft::WaitGone(about);
}

TEST_F(VessaryProgram, StabiliserStartsWithTheWindowBrandingAndAPathWithSpaces) {
  const std::string record = gFolder + "\\my clips\\camera 1.dvr";
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  WriteAll(record, std::string(200, '\0'));
  const std::string stabiliser = gFolder + "\\Brolvin.exe", aside = gFolder + "\\Brolvin.exe.aside";
  ::MoveFileA(stabiliser.c_str(), aside.c_str());  // the installed one, if there is one

  ASSERT_NE(Start(), nullptr);
  OpenFile(record);
  // Not there: the user is told.
  PressButton(kCommandStabilizer);
  HWND box = ft::WaitForMessageOf(pid_, "is not found", kWaitMs);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(ft::MessageBoxText(box), gFolder + "\\Brolvin.exe is not found!");
  Screenshot("stabiliser_missing");
  ft::PostClick(box, IDOK);
  ft::WaitGone(box);

  // A stand-in that writes down its command line.
  ASSERT_TRUE(::CopyFileA((gFolder + "\\command_line_probe.exe").c_str(), stabiliser.c_str(), FALSE));
  const std::string written = stabiliser + ".cmdline.txt";
  PressButton(kCommandStabilizer);
  ASSERT_NE(ft::WaitFor([&] { return ReadAll(written).empty() ? nullptr : main_; }, kWaitMs), nullptr);
  const std::string line = ReadAll(written);
  const std::string expected = "/h" + std::to_string(reinterpret_cast<INT_PTR>(main_)) + " /OEM0 /f" + record;
  EXPECT_NE(line.find(expected), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - record.size()), record);
  ::DeleteFileA(stabiliser.c_str());
  ::DeleteFileA(written.c_str());
  ::MoveFileA(aside.c_str(), stabiliser.c_str());
}

// One stretch of a recording: 'INT$' frames of one picture size.
struct RecordingPart {
  int width, height, seconds;
};

// The records of a file made of parts one after another in time, with audio
// (not yet written). videoFrames: the video records of each part.
fixtures::BuiltDvrFile MakeRecording(const std::string& path, const std::vector<RecordingPart>& parts,
                                     std::vector<int>* videoFrames = nullptr) {
  fixtures::BuiltDvrFile built;
  built.dvrPath = path;
  built.idxPath = path.substr(0, path.size() - 4) + ".idx";
  storage::FileTime start = storage::FileTime::FromTicks(128000000000000000ull);
  for (const RecordingPart& part : parts) {
    int video = 0;
    for (auto& r : fixtures::MakeChannelRecords(0, start, part.seconds, part.width, part.height, true)) {
      r.info.sequence = uint32_t(built.records.size());
      video += r.info.frameType != storage::kFrameTypeAudio;
      built.records.push_back(std::move(r));
    }
    if (videoFrames) videoFrames->push_back(video);
    start = storage::AddMs(start, part.seconds * 1000);
  }
  return built;
}

// Writes the recording; what an export of the whole file writes of each part
// (the record at the range's end is not written).
std::vector<int> WriteRecording(const std::string& path, const std::vector<RecordingPart>& parts) {
  std::vector<int> frames;
  fixtures::BuiltDvrFile built = MakeRecording(path, parts, &frames);
  fixtures::WriteDvrFile(built, true);
  --frames.back();
  return frames;
}

// A record file of 'INT$' frames, 720 x 240 (one field), three seconds with
// audio. videoFrames: the video records an export of the whole file writes.
std::string WriteFieldRecording(const std::string& path, int* videoFrames = nullptr) {
  const std::vector<int> frames = WriteRecording(path, {{720, 240, 3}});
  if (videoFrames) *videoFrames = frames[0];
  return path;
}

TEST_F(VessaryProgram, PlaysARecordingThroughThePlugInAndSavesAFieldAsAFullFrameBmp) {
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  const std::string record = WriteFieldRecording(gFolder + "\\my clips\\field 720.dvr");
  ASSERT_NE(Start(), nullptr);
  OpenFile(record);
  // The first frame comes back from the plug-in into the view: the view's
  // centre is no longer its background.
  char value[64] = {};
  ::GetPrivateProfileStringA("Main", "ImageShow", "", value, sizeof value, (gFolder + "\\QNlayout.bin").c_str());
  ViewRect view;
  ASSERT_TRUE(ParseLayoutRect(value, &view));
  const int cx = (view.left + view.right) / 2, cy = (view.top + view.bottom) / 2;
  EXPECT_NE(
      ft::WaitFor(
          [&] { return enhancer::testing::ScreenPixel(main_, cx, cy) != RGB(0x51, 0x51, 0x52) ? main_ : nullptr; },
          kWaitMs),
      nullptr)
      << "no picture shown";
  Screenshot("opened");
  PressButton(kCommandPlay);
  ::Sleep(2500);
  Screenshot("playing");
  PressButton(kCommandPause);
  PressButton(kCommandNext);
  ::Sleep(500);

  const std::string bmpPath = gFolder + "\\my clips\\field.bmp";
  PressButton(kCommandSaveImage);
  HWND save = WaitDialog("Save As");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(ft::AnswerFileDialog(save, bmpPath));
  ft::WaitGone(save);
  ASSERT_NE(ft::WaitFor([&] { return ReadAll(bmpPath).size() == 54u + 704u * 3 * 480 ? main_ : nullptr; }, kWaitMs),
            nullptr)
      << ReadAll(bmpPath).size();
  const std::string bmp = ReadAll(bmpPath);
  player::CWatermark check;
  player::MemoryByteSource source(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
  ASSERT_TRUE(check.LoadBmp(source));
  EXPECT_EQ(check.Width(), 704);
  EXPECT_EQ(check.Height(), 480);
  EXPECT_TRUE(check.Verify());
  EXPECT_FALSE(check.IsTampered());
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0) << "Exit did not end the program";
}

TEST_F(VessaryProgram, ExportsAFieldRecordingAsXvidAtFullFrameSize) {
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  int frames = 0;
  const std::string record = WriteFieldRecording(gFolder + "\\my clips\\export 720.dvr", &frames);
  ASSERT_NE(Start(), nullptr);
  OpenFile(record);
  ::Sleep(1500);  // the first frame comes back from the plug-in
  const std::string aviPath = gFolder + "\\my clips\\export.avi";
  PressButton(kCommandSaveVideo);
  HWND save = WaitDialog("Save As");
  ASSERT_NE(save, nullptr);
  Screenshot("save_video_dialog");
  ASSERT_TRUE(ft::AnswerFileDialog(save, aviPath));
  ft::WaitGone(save);
  HWND box = ft::WaitForMessageOf(pid_, "AVI file transfer", 120000);
  ASSERT_NE(box, nullptr) << "the export did not end";
  EXPECT_EQ(ft::MessageBoxText(box), "AVI file transfer finished!");
  Screenshot("export_finished");
  ft::PostClick(box, IDOK);
  ft::WaitGone(box);
  // What the native check expects of the file (ffprobe there).
  WriteAll(aviPath + ".expect", "video=mpeg4\nwidth=704\nheight=480\nframes=" + std::to_string(frames) + "\n");
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0);
}

TEST_F(VessaryProgram, CancelStopsAnExportAndLeavesAClosedPlayableFile) {
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  const std::vector<int> frames = WriteRecording(gFolder + "\\my clips\\long 720.dvr", {{720, 240, 40}});
  ASSERT_NE(Start(), nullptr);
  OpenFile(gFolder + "\\my clips\\long 720.dvr");
  ::Sleep(1500);  // the first frame comes back from the plug-in
  // Both forms; the storage form's frames are large, so it is cancelled sooner.
  struct Case {
    bool storage;
    const char* name;
    int cancelAtMs;
  };
  for (const Case& c : {Case{false, "cancelled", 2000}, Case{true, "cancelled_stored", 700}}) {
    SCOPED_TRACE(c.name);
    const std::string aviPath = gFolder + "\\my clips\\" + c.name + ".avi";
    StartExport(aviPath, c.storage);
    HWND progress = WaitDialog("Vessary");
    ASSERT_NE(progress, nullptr) << "no progress window";
    HWND bar = ::GetDlgItem(progress, 1029);
    ASSERT_NE(bar, nullptr);
    const auto position = [bar] { return static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0)); };
    ASSERT_NE(ft::WaitFor([&] { return position() >= c.cancelAtMs ? bar : nullptr; }, 120000), nullptr)
        << "the export did not get on: " << position();
    const int reached = position();
    Screenshot(std::string(c.name) + "_running");
    ft::PostClick(progress, IDCANCEL);
    EXPECT_EQ(ExportOutcome(kWaitMs, c.name), "AVI file transfer cancelled!");
    EXPECT_FALSE(::IsWindow(progress)) << "the progress window was left";

    // The file is closed while the program runs on: it opens without sharing.
    HANDLE file = ::CreateFileA(aviPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "still open: " << ::GetLastError();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    // Written up to where it stopped (15 frames a second, the bar in ms), and
    // not to the end; the native check reads and decodes every frame.
    WriteAll(aviPath + ".expect",
             "video=mpeg4\nwidth=704\nheight=480\nmin_frames=" + std::to_string(reached * 15 / 1000) +
                 "\nmax_frames=" + std::to_string(frames[0] - 1) + "\nheader_frames=counted\n");

    // The pipeline is whole after the cancel: the plug-in still answers.
    const size_t bmpSize = 54u + 704u * 3 * 480;
    EXPECT_EQ(SaveImage(gFolder + "\\my clips\\after " + c.name + ".bmp", bmpSize).size(), bmpSize);
  }
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0);
}

TEST_F(VessaryProgram, AnExportContinuesInANumberedFileWhereThePictureSizeChanges) {
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  const std::string record = gFolder + "\\my clips\\size change.dvr";
  const std::vector<int> frames = WriteRecording(record, {{720, 240, 2}, {352, 240, 1}});
  ASSERT_NE(Start(), nullptr);
  OpenFile(record);
  ::Sleep(1500);
  const std::string first = gFolder + "\\my clips\\split.avi";
  StartExport(first, false);
  EXPECT_EQ(ExportOutcome(120000, "export_split_finished"), "AVI file transfer finished!");
  // 704 x 480 from the fields, then 352 x 240 as recorded; nothing more.
  const std::string second = gFolder + "\\my clips\\split_1.avi";
  WriteAll(first + ".expect", "video=mpeg4\nwidth=704\nheight=480\nframes=" + std::to_string(frames[0]) + "\n");
  WriteAll(second + ".expect", "video=mpeg4\nwidth=352\nheight=240\nframes=" + std::to_string(frames[1]) + "\n");
  EXPECT_NE(::GetFileAttributesA(second.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesA((gFolder + "\\my clips\\split_2.avi").c_str()), INVALID_FILE_ATTRIBUTES);
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0);
}

// The two key words the installed codec dispatcher makes of a password.
outside::StreamKey KeyOfPassword(const std::string& password) {
  outside::StreamKey key;
  HMODULE dispatcher = ::LoadLibraryExA((gFolder + "\\OrvCodec51.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (dispatcher == nullptr) return key;
  using GenCrypKey = int(__stdcall*)(const char*, int*);
  if (auto gen = reinterpret_cast<GenCrypKey>(::GetProcAddress(dispatcher, "ORV_GenCrypKey"))) {
    key.word2 = gen(password.c_str(), &key.word1);
  }
  ::FreeLibrary(dispatcher);
  return key;
}

// The skin's two lock pictures, to tell on the screen which one the view shows.
class LockIcons {
 public:
  explicit LockIcons(const std::string& skin) {
    module_ = ::LoadLibraryExA(skin.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    for (int i = 0; i < 2; ++i) {
      HBITMAP bitmap = module_ ? ::LoadBitmapA(module_, i == 0 ? "IDB_LOCK_ON" : "IDB_LOCK_OFF") : nullptr;
      if (!bitmap) continue;
      BITMAP info{};
      ::GetObjectA(bitmap, sizeof info, &info);
      HDC dc = ::CreateCompatibleDC(nullptr);
      HGDIOBJ old = ::SelectObject(dc, bitmap);
      // Sampled at the 15 x 20 pixels the view draws.
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          pixels_[i][y][x] = ::GetPixel(dc, x * info.bmWidth / kWidth, y * info.bmHeight / kHeight);
      ::SelectObject(dc, old);
      ::DeleteDC(dc);
      ::DeleteObject(bitmap);
      loaded_[i] = true;
    }
  }
  ~LockIcons() {
    if (module_) ::FreeLibrary(module_);
  }
  bool Loaded() const { return loaded_[0] && loaded_[1]; }

  // Of the points where the two pictures differ and the asked one is not
  // transparent: the share that the screen shows as the asked one.
  double Shown(HWND view, POINT at, bool locked) const {
    int points = 0, matching = 0;
    const int which = locked ? 0 : 1;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const COLORREF want = pixels_[which][y][x];
        if (pixels_[0][y][x] == pixels_[1][y][x] || want == RGB(255, 0, 255)) continue;
        ++points;
        matching += enhancer::testing::Near(enhancer::testing::ScreenPixel(view, at.x + x, at.y + y), want, 8);
      }
    return points ? double(matching) / points : 0.0;
  }

 private:
  static constexpr int kWidth = 15, kHeight = 20;
  HMODULE module_ = nullptr;
  bool loaded_[2] = {false, false};
  COLORREF pixels_[2][kHeight][kWidth] = {};
};

TEST_F(VessaryProgram, AKeyedStreamShowsTheLockAndOpensWithItsPassword) {
  ::CreateDirectoryA((gFolder + "\\my clips").c_str(), nullptr);
  const char kPassword[] = "Gate 7 at night";
  const outside::StreamKey key = KeyOfPassword(kPassword);
  ASSERT_TRUE(key.Enabled()) << "no key words from the dispatcher";
  // MPEG-4 frames sealed with the key, the way the stand-in encoder keys a stream.
  fixtures::BuiltDvrFile built = MakeRecording(gFolder + "\\my clips\\keyed.dvr", {{352, 288, 2}});
  for (auto& r : built.records) {
    if (r.info.frameType == storage::kFrameTypeAudio) continue;
    r.info.codecTag = base::MakeFourCc('X', 'V', 'I', 'D');
    r.payload = outside::SealFrame(key, r.payload.data(), r.payload.size());
    r.info.length = uint32_t(r.payload.size());
  }
  fixtures::WriteDvrFile(built, true);
  LockIcons icons(gFolder + "\\QNRes.dll");
  ASSERT_TRUE(icons.Loaded());

  ASSERT_NE(Start(), nullptr);
  OpenFile(built.dvrPath);
  HWND view = ::FindWindowExA(main_, nullptr, "VessaryVideoView", nullptr);
  ASSERT_NE(view, nullptr);
  // The lock sits at the top right of the 352 x 288 picture, centred in the view.
  RECT client;
  ::GetClientRect(view, &client);
  const int right = (client.right - 352) / 2 + 352, top = (client.bottom - 288) / 2;
  const POINT icon{right - 45, top + 10};
  const auto lockShown = [&](bool locked) {
    return ft::WaitFor([&] { return icons.Shown(view, icon, locked) > 0.9 ? view : nullptr; }, kWaitMs) != nullptr;
  };
  EXPECT_TRUE(lockShown(true)) << "no closed lock: " << icons.Shown(view, icon, true);
  Screenshot("keyed_locked");
  const COLORREF lockedPicture = enhancer::testing::ScreenPixel(view, client.right / 2, client.bottom / 2);

  // Cancel and a wrong password leave the stream locked; its own password opens it.
  struct Case {
    const char* password;  // null: Cancel
    bool locked;
    const char* screenshot;
  };
  for (const Case& c : {Case{nullptr, true, "password_dialog"}, Case{"gate 7 at night", true, "keyed_wrong"},
                        Case{kPassword, false, "keyed_unlocked"}}) {
    SCOPED_TRACE(c.screenshot);
    const LPARAM at = MAKELPARAM(icon.x + 7, icon.y + 10);
    ::PostMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageA(view, WM_LBUTTONUP, 0, at);
    HWND dialog = WaitDialog("Video Decryption");
    ASSERT_NE(dialog, nullptr) << "no password dialog";
    if (c.password) {
      ::SendMessageA(::GetDlgItem(dialog, 1000), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.password));
      ft::PostClick(dialog, IDOK);
    } else {
      Screenshot(c.screenshot);
      ft::PostClick(dialog, IDCANCEL);
    }
    ft::WaitGone(dialog);
    // The key words take effect from the next frame decoded.
    PressButton(kCommandNext);
    ft::WaitIdle(main_);
    EXPECT_TRUE(lockShown(c.locked)) << icons.Shown(view, icon, c.locked);
    if (c.password) Screenshot(c.screenshot);
  }
  // Open, the frames are pictures again, no longer what the locked stream
  // gave (the picture is drawn after the lock icon).
  const auto centre = [&] { return enhancer::testing::ScreenPixel(view, client.right / 2, client.bottom / 2); };
  ft::WaitFor([&] { return centre() != lockedPicture ? view : nullptr; }, kWaitMs);
  EXPECT_NE(centre(), lockedPicture);
  PressButton(kCommandExit);
  EXPECT_EQ(::WaitForSingleObject(process_, kWaitMs), WAIT_OBJECT_0);
}

int ListCount(HWND list) { return static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

TEST_F(VessaryProgram, SettingsFilesLoadDeleteAndSave) {
  // Three settings of 0, 1 and 2 filters, as the program writes them.
  std::vector<SettingRecord> records;
  for (int i = 0; i < 3; ++i) {
    std::vector<imgproc::FilterNode> nodes(static_cast<size_t>(i), imgproc::FilterNode{1, 0, 0});
    imgproc::CFilterList list(nodes);
    imgproc::FilterSettings s = imgproc::FilterSettings::Neutral();
    s.brightness = 10 * (i + 1);
    records.emplace_back("Setting" + std::to_string(i + 1), s, &list);
  }
  std::vector<uint8_t> bytes;
  std::string reason;
  ASSERT_TRUE(EncodeSettingsFile(records, &bytes, &reason));
  const std::string loadPath = gFolder + "\\three.sav";
  WriteAll(loadPath, std::string(bytes.begin(), bytes.end()));
  const std::string damaged = gFolder + "\\damaged.sav";
  WriteAll(damaged, std::string(40, 'x'));

  const std::string record = gFolder + "\\settings.dvr";
  WriteAll(record, std::string(200, '\0'));
  ASSERT_NE(Start(), nullptr);
  OpenFile(record);  // Load and Add need an open file
  Screenshot("settings_opened");
  HWND list = ::GetDlgItem(main_, kIdThumbList);
  ASSERT_NE(list, nullptr);
  PressButton(kCommandLoadSetting);
  HWND open = WaitDialog("Open");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(ft::AnswerFileDialog(open, loadPath));
  ft::WaitGone(open);
  ft::WaitIdle(main_);
  Screenshot("settings_after_load");
  ASSERT_EQ(ListCount(list), 3);
  HANDLE process = ::OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid_);
  EXPECT_EQ(ft::ListViewText(process, list, 1, 0), "Setting2");
  Screenshot("settings_loaded");

  // A file without one whole setting leaves the list as it was.
  PressButton(kCommandLoadSetting);
  open = WaitDialog("Open");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(ft::AnswerFileDialog(open, damaged));
  ft::WaitGone(open);
  ft::WaitIdle(main_);
  EXPECT_EQ(ListCount(list), 3);

  // Delete the middle one, save: 82 + 106 bytes.
  ft::SelectListViewRow(process, list, 1);
  ::PostMessageA(main_, WM_COMMAND, kCommandDelete, 0);
  ft::WaitFor([&] { return ListCount(list) == 2 ? main_ : nullptr; }, kWaitMs);
  EXPECT_EQ(ListCount(list), 2);
  EXPECT_EQ(ft::ListViewText(process, list, 1, 0), "Setting3");
  const std::string savePath = gFolder + "\\two.sav";
  PressButton(kCommandSaveSetting);
  HWND save = WaitDialog("Save As");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(ft::AnswerFileDialog(save, savePath));
  ft::WaitGone(save);
  ft::WaitIdle(main_);
  const std::string saved = ReadAll(savePath);
  ASSERT_EQ(saved.size(), 188u);
  const SettingsFileContents back = ParseSettingsFile(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[1].Name(), "Setting3");
  EXPECT_EQ(back.records[1].settings.brightness, 30);
  EXPECT_EQ(back.records[1].NodeCount(), 2u);
  ::CloseHandle(process);
}

}  // namespace
}  // namespace enhancer

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_FOLDER\n", argv[0]);
    return 2;
  }
  enhancer::gFolder = enhancer::Slashed(argv[1]);
  return RUN_ALL_TESTS();
}
