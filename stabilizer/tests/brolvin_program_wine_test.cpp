// Brolvin.exe started from a copy of the installed program folder and driven
// through its windows like a person: the command line, the Open button when
// it runs alone, Play with the analysis of each minute on demand, the three
// exports read back (the record file by the project's reader, the OpenDML
// file by a reader written from the byte layout; the files' motion measured
// by an estimator that shares nothing with the engine), Cancel during an
// export, Exit during an analysis, and the tooltips of both launch modes
// with the language file's texts.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "codec/dispatcher/orv_codec51.h"
#include "enhancer/testing/avi_layout.h"
#include "framework/testing/gui_driver.h"
#include "framework/testing/process_windows.h"
#include "stabilizer/analysis_cache.h"
#include "stabilizer/app/dialog_layout.h"
#include "stabilizer/testing/global_motion.h"
#include "stabilizer/testing/shaky_dvr.h"
#include "storage/dvr_record_file.h"

namespace stabilizer {
namespace {

namespace ft = framework::testing;
using testing::GrayImage;

constexpr int kIdExit = 1000, kIdOpen = 1001, kIdSaveVideo = 1008, kIdPause = 1014, kIdPlay = 1015;
constexpr int kIdDeinterlace = 1019, kIdDynamic = 1021;
constexpr int kFrames = 24 * testing::kShakyFps;

std::string WinPath(const std::string& native) {
  std::string path = "Z:" + native;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
}

std::string Scratch(const std::string& name) { return std::string(BROLVIN_HANDOFF) + "/" + name; }

void EmptyCache(const std::string& install) {
  const std::string cache = install + "\\Stabilize Data";
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((cache + "\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((cache + "\\" + found.cFileName).c_str());
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

HWND FindDescendant(HWND parent, int id) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND inner = FindDescendant(child, id)) return inner;
  }
  return nullptr;
}

class Program {
 public:
  Program(const std::string& install, const std::string& arguments) {
    std::string line = "\"" + install + "\\Brolvin.exe\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back(0);
    started_ = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, install.c_str(), &si, &pi_);
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  bool Started() const { return started_ != FALSE; }
  DWORD Pid() const { return pi_.dwProcessId; }
  HWND Window(DWORD timeoutMs = 20000) {
    return ft::WaitFor(
        [&] {
          return ft::FindWindowOf(Pid(), [](HWND h) {
            return ft::WindowText(h).rfind("Brolvin", 0) == 0 && ft::WindowClass(h) == "#32770" &&
                   GetDlgItem(h, 1002) != nullptr;
          });
        },
        timeoutMs);
  }
  bool Ended(DWORD timeoutMs) { return WaitForSingleObject(pi_.hProcess, timeoutMs) == WAIT_OBJECT_0; }

 private:
  PROCESS_INFORMATION pi_{};
  BOOL started_ = FALSE;
};

void Command(HWND window, int id) { PostMessageA(window, WM_COMMAND, WPARAM(id), 0); }

// Answers a message box of the program whose text contains `part`.
bool Answer(Program& program, const std::string& part, DWORD timeoutMs = 60000) {
  HWND box = ft::WaitForMessageOf(program.Pid(), part, timeoutMs);
  if (!box) return false;
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  ft::WaitForWindowGone(box, 5000);
  return true;
}

// Fills the common file dialog (open or save) and presses OK; choice: a
// control of the save dialog's own part to click first (0: none).
bool ChooseFile(Program& program, const std::string& path, int choice = 0) {
  HWND dialog = ft::WaitFor([&] {
    return ft::FindWindowOf(program.Pid(), [](HWND h) {
      return ft::WindowClass(h) == "#32770" && (FindDescendant(h, 1148) || FindDescendant(h, 1152));
    });
  });
  if (!dialog) {
    std::printf("no file dialog\n");
    return false;
  }
  Sleep(300);
  for (int id : {1148, 1152}) {
    if (HWND name = FindDescendant(dialog, id)) SendMessageA(name, WM_SETTEXT, 0, LPARAM(path.c_str()));
  }
  if (choice != 0) {
    HWND radio = FindDescendant(dialog, choice);
    if (!radio) {
      std::printf("no choice %d in the file dialog\n", choice);
      return false;
    }
    SendMessageA(radio, BM_CLICK, 0, 0);
  }
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
  return ft::WaitForWindowGone(dialog, 10000);
}

// Whole slot records in the program's analysis log of its first file (read
// as bytes: opening the cache through an engine of our own could change it).
int CachedSlots(const std::string& install) {
  const std::vector<uint8_t> log = base::testing::ReadFileBytes(install + "\\Stabilize Data\\Tamsel0.log");
  size_t at = 0;
  int slots = 0;
  SlotHeader header;
  while (at + kSlotHeaderBytes <= log.size() && DecodeSlotHeader(log.data() + at, &header, nullptr)) {
    at += kSlotHeaderBytes + size_t(header.bytes);
    if (at > log.size()) break;
    ++slots;
  }
  return slots;
}

// Luma of a YUY2 picture, reduced by 4 each way.
GrayImage LumaOf(const std::vector<uint8_t>& yuy2, int width, int height) {
  GrayImage g;
  g.width = width / 4;
  g.height = height / 4;
  g.pixels.resize(size_t(g.width) * g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      int sum = 0;
      for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 4; ++dx) sum += yuy2[(size_t(y * 4 + dy) * width + size_t(x * 4 + dx)) * 2];
      g.pixels[size_t(y) * g.width + x] = uint8_t(sum / 16);
    }
  return g;
}

// Decodes MPEG-4 frames through the codec dispatcher into reduced luma.
std::vector<GrayImage> DecodeFrames(const std::vector<std::vector<uint8_t>>& frames, int width, int height) {
  std::vector<GrayImage> out;
  CodecHandle* decoder = ORV_AcquireCodec4CC(ORV_FOURCC('X', 'V', 'I', 'D'), ORV_MODE_DECODE);
  if (!decoder) return out;
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = ORV_CODEC_PARAMS_SIZE;
  ORV_GetParam(decoder, &params);
  params.size = ORV_CODEC_PARAMS_SIZE;
  params.format = ORV_FOURCC('Y', 'U', 'Y', '2');
  params.width = width;
  params.height = height;
  ORV_SetParam(decoder, &params);
  ORV_DecodeStart(decoder);
  std::vector<uint8_t> picture(size_t(width) * height * 2);
  for (const auto& f : frames) {
    int length = int(f.size()), flags = 0;
    if (f.empty() || !OrvFrameDecoded(ORV_DecodeFrame(decoder, picture.data(), f.data(), &length, &flags))) continue;
    out.push_back(LumaOf(picture, width, height));
  }
  ORV_DecodeEnd(decoder);
  ORV_ReleaseCodec(decoder);
  return out;
}

std::vector<std::vector<uint8_t>> DvrPayloads(const std::string& path, int* keys) {
  std::vector<std::vector<uint8_t>> out;
  storage::CDvrRecordFile file(storage::DvrFileLimits::Stabilizer());
  if (!file.Open(path)) return out;
  std::vector<uint8_t> buffer(1024000);
  storage::FrameInfo f;
  f.data = buffer.data();
  f.capacity = uint32_t(buffer.size());
  *keys = 0;
  while (file.ReadNextRecord(&f, true)) {
    if (f.frameType == storage::kFrameTypeKeyVideo) ++*keys;
    out.emplace_back(buffer.begin(), buffer.begin() + f.length);
  }
  return out;
}

struct TooltipSearch {
  HWND owner, found;
};

BOOL CALLBACK MatchTooltip(HWND h, LPARAM lp) {
  auto* search = reinterpret_cast<TooltipSearch*>(lp);
  if (GetWindow(h, GW_OWNER) != search->owner || ft::WindowClass(h) != TOOLTIPS_CLASSA) return TRUE;
  search->found = h;
  return FALSE;
}

// The tooltip control of the dialog: a hidden pop-up that it owns.
HWND TooltipOf(HWND dialog) {
  TooltipSearch search{dialog, nullptr};
  EnumWindows(MatchTooltip, LPARAM(&search));
  return search.found;
}

struct Tool {
  int id = 0;
  RECT rect{};
  std::string text;
};

// A tool of the control read through memory inside the program (the
// control's messages carry pointers): by index, or the one shown now.
bool ReadTool(HANDLE process, HWND tooltip, UINT message, WPARAM index, Tool* tool) {
  ft::RemoteBlock block(process, 1024);
  TOOLINFOA info{};
  info.cbSize = sizeof info;
  info.lpszText = block.At(512);
  const char nothing = 0;
  if (!block.Write(&info, sizeof info) || !block.Write(&nothing, 1, 512)) return false;
  if (!SendMessageA(tooltip, message, index, LPARAM(block.At()))) return false;
  char text[256] = {};
  if (!block.Read(&info, sizeof info) || !block.Read(text, sizeof text - 1, 512)) return false;
  tool->id = int(info.uId);
  tool->rect = info.rect;
  tool->text = text;
  return true;
}

std::vector<Tool> ToolsOf(DWORD pid, HWND tooltip) {
  std::vector<Tool> tools;
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return tools;
  const int count = int(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    Tool tool;
    if (ReadTool(process, tooltip, TTM_ENUMTOOLSA, WPARAM(i), &tool)) tools.push_back(tool);
  }
  CloseHandle(process);
  return tools;
}

// The tool the control shows now; id 0 when it shows none.
Tool ShownTool(DWORD pid, HWND tooltip) {
  Tool tool;
  if (!IsWindowVisible(tooltip)) return tool;
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return tool;
  if (!ReadTool(process, tooltip, TTM_GETCURRENTTOOLA, 0, &tool)) tool = Tool{};
  CloseHandle(process);
  return tool;
}

RECT InstalledLayoutRect(const std::string& install, const LayoutKey& key) {
  char value[64] = {};
  GetPrivateProfileStringA(key.section, key.key, "", value, sizeof value, (install + "\\ZRlayout.bin").c_str());
  RECT r{};
  std::sscanf(value, "%ld,%ld,%ld,%ld", &r.left, &r.top, &r.right, &r.bottom);
  return r;
}

// Puts the pointer over the middle of a rectangle of the dialog (dx: that
// many pixels right of it) and waits for the tooltip control to show the tip
// of the tool with this id; false when it does not within timeoutMs.
bool TipAppears(DWORD pid, HWND dialog, HWND tooltip, const RECT& r, int id, DWORD timeoutMs, int dx = 0) {
  POINT p{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
  ClientToScreen(dialog, &p);
  SetCursorPos(p.x, p.y);
  const DWORD start = GetTickCount();
  do {
    if (ShownTool(pid, tooltip).id == id) return true;
    Sleep(50);
  } while (GetTickCount() - start < timeoutMs);
  return false;
}

// Replaces the language file of the installed copy for the life of the
// object and puts the original back afterwards.
class LanguageFile {
 public:
  LanguageFile(const std::string& install, const std::string& text) : path_(install + "\\QN\\QN_en.bin") {
    had_ = GetFileAttributesA(path_.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (had_) original_ = base::testing::ReadFileBytes(path_);
    CreateDirectoryA((install + "\\QN").c_str(), nullptr);
    written_ = base::testing::WriteFileBytes(path_, text);
  }
  ~LanguageFile() {
    if (had_) {
      base::testing::WriteFileBytes(path_, original_);
    } else {
      DeleteFileA(path_.c_str());
    }
  }
  bool Written() const { return written_; }

 private:
  std::string path_;
  bool had_ = false, written_ = false;
  std::vector<uint8_t> original_;
};

std::vector<GrayImage> Window(const std::vector<GrayImage>& frames) {
  // The middle of the clip, away from the ends that the smoothing pins.
  const size_t from = frames.size() / 4, to = frames.size() * 3 / 4;
  return std::vector<GrayImage>(frames.begin() + from, frames.begin() + to);
}

class BrolvinProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ORV_CodecInit(0, 0);
    CreateDirectoryA(WinPath(Scratch("")).c_str(), nullptr);
    install_ = WinPath(Scratch("Lantrive"));
    // The copy of the installed folder that the test's setup made.
    ASSERT_NE(GetFileAttributesA((install_ + "\\Brolvin.exe").c_str()), INVALID_FILE_ATTRIBUTES) << install_;
    storage::FileTime start;
    storage::SystemTimeToFileTime(storage::MakeSystemTime(2009, 3, 5, 7, 0, 48), start);
    std::string problem;
    dvr_ = WinPath(Scratch("shaky clip.dvr"));
    frames_ = testing::WriteShakyDvr(WinPath(SHAKY_CLIP_M4V), dvr_, start, &problem);
    ASSERT_EQ(frames_, kFrames) << problem;
  }
  static void TearDownTestSuite() { ORV_CodecClose(); }

  void Screenshot(const char* what) {
    // The run script and a person looking at the test take pictures here.
    std::printf("SCREEN %s\n", what);
    std::fflush(stdout);
    if (const char* hold = std::getenv("BROLVIN_TEST_HOLD_MS")) Sleep(DWORD(std::atoi(hold)));
  }

  static std::string install_;
  static std::string dvr_;
  static int frames_;
};

std::string BrolvinProgram::install_;
std::string BrolvinProgram::dvr_;
int BrolvinProgram::frames_ = 0;

TEST_F(BrolvinProgram, CommandLineIsReadInOrderAndANumberThatIsNoWindowIsIgnored) {
  Program program(install_, "/h12345 /OEM0 /f" + dvr_);
  ASSERT_TRUE(program.Started());
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ft::WindowText(window), "Brolvin - " + dvr_);  // the path with its space taken whole
  EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
  // A second start finds the first and ends.
  Program second(install_, "/h0 /OEM0 /f" + dvr_);
  EXPECT_TRUE(second.Ended(10000));
  Command(window, kIdExit);
  EXPECT_TRUE(program.Ended(5000));
}

TEST_F(BrolvinProgram, StartedAloneItAsksForAFile) {
  Program program(install_, "");
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ft::WindowText(window), "Brolvin");
  Command(window, kIdOpen);
  ASSERT_TRUE(ChooseFile(program, dvr_));
  EXPECT_TRUE(ft::WaitFor([&] { return ft::WindowText(window) == "Brolvin - " + dvr_ ? window : nullptr; }, 10000));
  Screenshot("alone, file opened");
  Command(window, kIdExit);
  EXPECT_TRUE(program.Ended(5000));
}

TEST_F(BrolvinProgram, PlaysAnalysingEachMinuteThenExportsAllThreeKinds) {
  EmptyCache(install_);
  Program program(install_, "/h0 /OEM0 /f" + dvr_);
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  // Deinterlacing on: the first tick chooses Dynamic (the outside library).
  SendMessageA(GetDlgItem(window, kIdDeinterlace), BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessageA(GetDlgItem(window, kIdDynamic), BM_GETCHECK, 0, 0), BST_CHECKED);
  SendMessageA(GetDlgItem(window, kIdDeinterlace), BM_CLICK, 0, 0);  // and off again

  Command(window, kIdPlay);
  Sleep(1500);
  Screenshot("analysing the first minute");
  // Playing goes on into the next minute, which is analysed in turn.
  ASSERT_TRUE(ft::WaitFor([&] { return CachedSlots(install_) >= 2 ? window : nullptr; }, 240000));
  Sleep(1000);
  Screenshot("playing, both minutes analysed");
  Command(window, kIdPause);
  Sleep(500);

  // The record file.
  const std::string dvrOut = WinPath(Scratch("stabilised.dvr"));
  DeleteFileA(dvrOut.c_str());
  Command(window, kIdSaveVideo);
  ASSERT_TRUE(ChooseFile(program, dvrOut));
  Sleep(1500);
  Screenshot("exporting a record file");
  ASSERT_TRUE(Answer(program, "DVR file transfer finished!", 120000));
  // The OpenDML file ("Optimize for speed") and the system's AVI file
  // ("Optimize for storage").
  const std::string speed = WinPath(Scratch("stabilised speed.avi"));
  DeleteFileA(speed.c_str());
  Command(window, kIdSaveVideo);
  ASSERT_TRUE(ChooseFile(program, speed, 1010));
  ASSERT_TRUE(Answer(program, "AVI file transfer finished!", 120000));
  const std::string storageAvi = WinPath(Scratch("stabilised storage.avi"));
  DeleteFileA(storageAvi.c_str());
  Command(window, kIdSaveVideo);
  ASSERT_TRUE(ChooseFile(program, storageAvi, 1009));
  ASSERT_TRUE(Answer(program, "AVI file transfer finished!", 120000));

  // Cancel in the middle of an export.
  const std::string cancelled = WinPath(Scratch("cancelled.dvr"));
  DeleteFileA(cancelled.c_str());
  Command(window, kIdSaveVideo);
  ASSERT_TRUE(ChooseFile(program, cancelled));
  HWND progress = ft::WaitFor(
      [&] {
        return ft::FindWindowOf(program.Pid(),
                                [](HWND h) { return ft::WindowClass(h) == "#32770" && GetDlgItem(h, 1027); });
      },
      10000);
  ASSERT_NE(progress, nullptr);
  Sleep(1000);
  PostMessageA(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(progress, IDCANCEL)));
  ASSERT_TRUE(Answer(program, "DVR file transfer cancelled!", 30000));
  Command(window, kIdExit);
  EXPECT_TRUE(program.Ended(5000));

  // What the files hold.
  int keys = 0;
  const auto stabilisedFrames = DvrPayloads(dvrOut, &keys);
  EXPECT_EQ(int(stabilisedFrames.size()), kFrames);
  EXPECT_GE(keys, 1);
  int cancelledKeys = 0;
  const size_t partial = DvrPayloads(cancelled, &cancelledKeys).size();
  EXPECT_GT(partial, 0u);
  EXPECT_LT(partial, size_t(kFrames));

  const auto speedLayout = enhancer::testing::ReadAviLayout(base::testing::ReadFileBytes(speed));
  EXPECT_EQ(int(speedLayout.frames.size()), kFrames);
  const std::vector<uint8_t> speedBytes = base::testing::ReadFileBytes(speed);
  std::vector<std::vector<uint8_t>> speedFrames;
  for (const auto& f : speedLayout.frames)
    speedFrames.emplace_back(speedBytes.begin() + f.dataOffset, speedBytes.begin() + f.dataOffset + f.size);

  int sourceKeys = 0;
  const auto source = DecodeFrames(DvrPayloads(dvr_, &sourceKeys), testing::kShakyWidth, testing::kShakyHeight);
  const auto fromDvr = DecodeFrames(stabilisedFrames, testing::kShakyWidth, testing::kShakyHeight);
  const auto fromAvi = DecodeFrames(speedFrames, testing::kShakyWidth, testing::kShakyHeight);
  ASSERT_EQ(int(source.size()), kFrames);
  ASSERT_EQ(int(fromDvr.size()), kFrames);
  ASSERT_EQ(int(fromAvi.size()), kFrames);
  const double shaky = testing::MeanInterFrameMotion(Window(source));
  const double steadyDvr = testing::MeanInterFrameMotion(Window(fromDvr));
  const double steadyAvi = testing::MeanInterFrameMotion(Window(fromAvi));
  std::printf("residual motion (corner px per frame, 1/4 size): source %.3f, record file %.3f, OpenDML %.3f\n", shaky,
              steadyDvr, steadyAvi);
  EXPECT_LT(steadyDvr, shaky * 0.75);
  EXPECT_LT(steadyAvi, shaky * 0.75);
}

TEST_F(BrolvinProgram, ToolTipsOfEachLaunchModeCoverTheirControlsWithTheLanguageFilesTexts) {
  struct Mode {
    LaunchMode mode;
    std::string arguments;
  } modes[] = {{kLaunchAlone, ""}, {kLaunchWithFile, "/h0 /OEM0 /f" + dvr_}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.arguments.empty() ? "alone" : "with a file");
    // Two texts from the language file; the others are missing there and
    // come from the program itself.
    LanguageFile language(install_,
                          "[ToolTip]\r\nIDS_TIP_PLAY=\"Play it through\"\r\nIDS_TIP_EXIT=Leave\r\n"
                          "IDS_TIP_FIRST=\r\n");
    ASSERT_TRUE(language.Written());
    Program program(install_, m.arguments);
    HWND window = program.Window();
    ASSERT_NE(window, nullptr);
    HWND tooltip = TooltipOf(window);
    ASSERT_NE(tooltip, nullptr);
    const std::vector<Tool> tools = ToolsOf(program.Pid(), tooltip);
    const std::vector<DialogTool> expected = DialogToolsFor(m.mode);
    EXPECT_EQ(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0), m.mode == kLaunchAlone ? 18 : 15);
    ASSERT_EQ(tools.size(), expected.size());
    for (size_t i = 0; i < tools.size(); ++i) {
      const DialogTool& want = expected[i];
      EXPECT_EQ(tools[i].id, want.control) << i;
      const std::string text = want.control == kIdPlayPlay ? "Play it through"
                               : want.control == kIdExit   ? "Leave"
                                                           : want.text;  // an empty value falls back too
      EXPECT_EQ(tools[i].text, text) << want.control;
      const RECT r = InstalledLayoutRect(install_, want.place);
      EXPECT_TRUE(EqualRect(&tools[i].rect, &r) && !IsRectEmpty(&r))
          << want.control << " covers " << tools[i].rect.left << "," << tools[i].rect.top << " for " << want.place.key;
    }
    // The pointer over a button, a time display and (alone, where the check
    // box is disabled and lets the pointer through) the deinterlace region
    // brings up its tip.
    std::vector<DialogTool> hovered = {expected[3], expected[expected.size() - 4]};
    if (m.mode == kLaunchAlone) hovered.push_back(expected[expected.size() - 3]);
    for (const DialogTool& t : hovered) {
      EXPECT_TRUE(TipAppears(program.Pid(), window, tooltip, InstalledLayoutRect(install_, t.place), t.control, 5000))
          << t.control;
      Screenshot((std::string(m.mode == kLaunchAlone ? "alone" : "with a file") + ", tip of " + t.place.key).c_str());
    }
    Command(window, kIdExit);
    EXPECT_TRUE(program.Ended(5000));
  }
}

TEST_F(BrolvinProgram, TimeTipIsHeldBackWhileAnAnalysisIsPending) {
  EmptyCache(install_);
  Program program(install_, "/h0 /OEM0 /f" + dvr_);
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  HWND tooltip = TooltipOf(window);
  ASSERT_NE(tooltip, nullptr);
  const RECT playTime = InstalledLayoutRect(install_, {"Main", "PlayTime"});
  const RECT play = InstalledLayoutRect(install_, {"PlayTool", "PlayPaly"});
  EXPECT_TRUE(TipAppears(program.Pid(), window, tooltip, play, kIdPlayPlay, 5000));
  Command(window, kIdPlay);
  // Away from every tool first, so that no tip is up when the pointer
  // reaches the status (a tip that is up follows the pointer by itself).
  const RECT picture = InstalledLayoutRect(install_, {"Main", "OriginalImageShow"});
  EXPECT_TRUE(TipAppears(program.Pid(), window, tooltip, picture, 0, 3000));
  Sleep(300);
  // While the first minute is analysed the status stands there without a tip.
  const bool shown = TipAppears(program.Pid(), window, tooltip, playTime, kIdPlayTime, 2500);
  if (CachedSlots(install_) == 0) {
    EXPECT_FALSE(shown);
    Screenshot("analysing, pointer over the status");
  } else {
    std::printf("the analysis ended before the pointer could be watched over the status\n");
  }
  ASSERT_TRUE(ft::WaitFor([&] { return CachedSlots(install_) >= 1 ? window : nullptr; }, 120000));
  Command(window, kIdPause);
  Sleep(1000);
  // Analysed: the next move over the time display shows its tip.
  EXPECT_TRUE(TipAppears(program.Pid(), window, tooltip, playTime, kIdPlayTime, 5000, 3));
  Command(window, kIdExit);
  EXPECT_TRUE(program.Ended(5000));
}

TEST_F(BrolvinProgram, ExitDuringAnAnalysisIsPrompt) {
  EmptyCache(install_);
  Program program(install_, "/h0 /OEM0 /f" + dvr_);
  HWND window = program.Window();
  ASSERT_NE(window, nullptr);
  Command(window, kIdPlay);
  Sleep(1500);  // the first minute is being analysed
  const DWORD start = GetTickCount();
  Command(window, kIdExit);
  EXPECT_TRUE(program.Ended(5000));
  std::printf("exit during analysis took %lu ms\n", GetTickCount() - start);
}

}  // namespace
}  // namespace stabilizer
