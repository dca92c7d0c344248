// Drives Drovek.exe under Wine the way a person does: choose the recorder
// disk, tick events by the list and by a drag over the hour grid,
// Start, answer the boxes, and close; checks the record files written, the
// preview's tiles on the screen, the refusals while a backup runs, a second
// start of the program, and the message to the player's window at the end.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/win32/backup_resources.h"
#include "base/testing/file_bytes.h"
#include "fixtures/disk_image_builder.h"
#include "storage/testing/record_file_check.h"

namespace backup {

namespace {

constexpr DWORD kWaitMs = 30000;
// The player's menu command that starts the backup tool (ID_BACKUP of
// player/app/player_resources.h, whose control ids clash with this program's).
constexpr WORD kPlayerBackupCommand = 104;
constexpr uint32_t kDay = 3351u * 86400u;  // 2009-03-05
std::string g_image1, g_image3;

std::string WindowsPath(const std::string& path) {
  char full[MAX_PATH * 2] = {};
  ::GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return full;
}

std::string Scratch(const std::string& name) { return WindowsPath(std::string(SUITE_TEST_SCRATCH) + "/" + name); }

std::string Text(HWND hwnd) {
  char buffer[1024] = {};
  ::SendMessageA(hwnd, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

struct Search {
  DWORD pid;
  std::string title;
  std::string contains;
  HWND found;
};

std::string BoxText(HWND box) {
  std::string all;
  for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    char cls[64] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    if (_stricmp(cls, "Static") == 0) all += Text(child) + "\n";
  }
  return all;
}

BOOL CALLBACK Match(HWND hwnd, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  char cls[64] = {};
  ::GetClassNameA(hwnd, cls, sizeof cls);
  if (owner == s->pid && ::IsWindowVisible(hwnd) && std::strcmp(cls, "#32770") == 0 && Text(hwnd) == s->title &&
      (s->contains.empty() || BoxText(hwnd).find(s->contains) != std::string::npos)) {
    s->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(DWORD pid, const std::string& title, const std::string& contains = "") {
  Search s{pid, title, contains, nullptr};
  ::EnumWindows(Match, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND WaitDialog(DWORD pid, const std::string& title, const std::string& contains = "", DWORD ms = kWaitMs) {
  const DWORD start = ::GetTickCount();
  while (::GetTickCount() - start < ms) {
    if (HWND h = FindDialog(pid, title, contains)) return h;
    ::Sleep(20);
  }
  return nullptr;
}

// Waits until the window's thread has handled what was posted to it so far:
// a sent message overtakes posted ones, so a timer message posted last is
// waited for.
void WaitIdle(HWND hwnd) {
  DWORD_PTR result = 0;
  ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result);
  ::Sleep(300);
  ::SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result);
}

// Polls until the condition holds; false after ms.
template <typename Condition>
bool WaitFor(Condition condition, DWORD ms = kWaitMs) {
  const DWORD start = ::GetTickCount();
  while (!condition()) {
    if (::GetTickCount() - start > ms) return false;
    ::Sleep(20);
  }
  return true;
}

void Click(HWND dialog, int id) {
  ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

void MouseClick(HWND hwnd, int x, int y) {
  ::PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  ::PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  WaitIdle(hwnd);
}

// A drag over the hour grid from one hour row to another.
void DragHours(HWND dialog, int from, int to) {
  HWND grid = ::GetDlgItem(dialog, IDC_HOUR_GRID);
  RECT r{};
  ::GetClientRect(grid, &r);
  const int rh = int((r.bottom - 7) * 0.04 + 0.5);
  const int cw = int((r.right - 7) / 17.0 + 0.5);
  const int x = cw * 3;
  ::PostMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (from + 1) * rh + rh / 2));
  ::PostMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, (to + 1) * rh + rh / 2));
  ::PostMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(x, (to + 1) * rh + rh / 2));
  WaitIdle(dialog);
}

// The whole screen into the scratch folder (Wine starts the Linux program).
void Screenshot(const std::string& name) {
  std::string cmd = "Z:\\usr\\bin\\import -window root " + std::string(SUITE_TEST_SCRATCH) + "/" + name + ".png";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION p{};
  if (!::CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &p)) return;
  ::WaitForSingleObject(p.hProcess, 20000);
  ::CloseHandle(p.hProcess);
  ::CloseHandle(p.hThread);
}

COLORREF ScreenPixel(int x, int y) {
  HDC screen = ::GetDC(nullptr);
  const COLORREF c = ::GetPixel(screen, x, y);
  ::ReleaseDC(nullptr, screen);
  return c;
}

// Tiles of the preview drawn dark red (no picture) and with a picture.
void CountTiles(HWND dialog, int n, int& empty, int& pictures) {
  RECT r{};
  ::GetWindowRect(::GetDlgItem(dialog, IDC_PREVIEW), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  empty = pictures = 0;
  for (int k = 0; k < n * n; ++k) {
    const int x = r.left + (k % n) * w / n + w / n / 2, y = r.top + (k / n) * h / n + h / n / 2;
    const COLORREF c = ScreenPixel(x, y);
    if (c == RGB(100, 0, 0))
      ++empty;
    else if (c != CLR_INVALID && c != RGB(30, 0, 0) && c != RGB(0, 0, 0))
      ++pictures;
  }
}

// The player's main window as the backup tool finds it: class "Lumeno",
// disabled while the backup tool runs, enabled again by WM_BACKUP_CLOSED.
int g_closedMessages = 0;
LRESULT CALLBACK PlayerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_BACKUP_CLOSED) {
    ++g_closedMessages;
    ::EnableWindow(hwnd, TRUE);
    return 0;
  }
  return ::DefWindowProcA(hwnd, msg, wp, lp);
}

class DrovekProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Drive 1: kind 1, two events on the 5th (07 and 09 o'clock), one on the 6th.
    fixtures::DiskLayout one;
    one.kind = 1;
    fixtures::EventLayout e;
    e.seconds = 3;
    e.startSeconds = kDay + 7 * 3600 + 600;
    one.events.push_back(e);
    e.startSeconds = kDay + 9 * 3600 + 1200;
    one.events.push_back(e);
    e.startSeconds = kDay + 86400 + 8 * 3600;
    one.events.push_back(e);
    fixtures::BuildDiskImage(one, g_image1);
    // Drive 2: kind 3 with three streams: 16 tiles, the last four empty.
    fixtures::DiskLayout three;
    three.kind = 3;
    three.streams = 3;
    e.startSeconds = kDay + 10 * 3600;
    three.events = {e};
    fixtures::BuildDiskImage(three, g_image3);

    folder_ = Scratch("drovek_program");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);  // backups of earlier runs would be asked about
    ::CreateDirectoryA(folder_.c_str(), nullptr);
    ::CreateDirectoryA((folder_ + "\\Language").c_str(), nullptr);
    ASSERT_TRUE(::CopyFileA(WindowsPath(std::string(DROVEK_DIST) + "/Drovek.exe").c_str(),
                            (folder_ + "\\Drovek.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA(WindowsPath(std::string(DROVEK_DIST) + "/Language/HD_QV.bin").c_str(),
                            (folder_ + "\\Language\\HD_QV.bin").c_str(), FALSE));
  }

  void TearDown() override {
    for (PROCESS_INFORMATION& p : processes_) {
      if (::WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(p.hProcess, 1);
      ::CloseHandle(p.hProcess);
      ::CloseHandle(p.hThread);
    }
  }

  PROCESS_INFORMATION Start() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION p{};
    const std::string exe = folder_ + "\\Drovek.exe";
    EXPECT_TRUE(
        ::CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup, &p));
    processes_.push_back(p);
    return p;
  }

  // Chooses the disk in the n-th row of the disk dialog.
  void ChooseDisk(DWORD pid, HWND dialog, int row) {
    Click(dialog, IDC_DISK_BUTTON);
    HWND disks = WaitDialog(pid, "Select Disk");
    ASSERT_NE(disks, nullptr);
    HWND list = ::GetDlgItem(disks, IDC_DISK_LIST);
    WaitFor([&] { return ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) >= row + 1; }, 10000);
    ASSERT_GE(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), row + 1);
    for (int i = 0; i < row; ++i) {
      ::PostMessageA(list, WM_KEYDOWN, VK_DOWN, 0);
      ::PostMessageA(list, WM_KEYUP, VK_DOWN, 0);
      WaitIdle(disks);
    }
    Click(disks, IDOK);
    WaitFor([&] { return !::IsWindow(disks); });
    // Loading shows a progress box; it is gone when the list is filled.
    WaitFor([&] { return !FindDialog(pid, "Drovek") && Text(::GetDlgItem(dialog, IDC_SOURCE_EDIT)) != ""; });
    WaitFor([&] { return !FindDialog(pid, "Drovek"); });
    WaitIdle(dialog);
  }

  static std::string folder_;
  std::vector<PROCESS_INFORMATION> processes_;
};

std::string DrovekProgram::folder_;

TEST_F(DrovekProgram, TicksByListAndGridBacksUpAndTellsThePlayer) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlayerProc;
  wc.hInstance = ::GetModuleHandleA(nullptr);
  wc.lpszClassName = "Lumeno";
  ::RegisterClassA(&wc);
  HWND player =
      ::CreateWindowA("Lumeno", "Lumeno", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(player, nullptr);
  ::EnableWindow(player, FALSE);

  const PROCESS_INFORMATION p = Start();
  HWND dialog = WaitDialog(p.dwProcessId, "Drovek Backup");
  ASSERT_NE(dialog, nullptr);
  RECT frame{};
  ::GetWindowRect(dialog, &frame);
  EXPECT_LE(frame.right - frame.left, 1024);
  EXPECT_LE(frame.bottom - frame.top, 768);
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, IDC_START_BUTTON)));

  ChooseDisk(p.dwProcessId, dialog, 0);
  HWND list = ::GetDlgItem(dialog, IDC_EVENT_LIST);
  if (::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != 2) Screenshot("drovek-0-failed-load");
  EXPECT_NE(Text(::GetDlgItem(dialog, IDC_SOURCE_EDIT)), "");
  ASSERT_EQ(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2) << "the two events of the first day";
  EXPECT_EQ(Text(::GetDlgItem(dialog, IDC_PAGE_COUNT)), "/1");
  ::Sleep(500);
  int empty = 0, pictures = 0;
  CountTiles(dialog, 2, empty, pictures);
  EXPECT_EQ(pictures, 4) << "four tiles of the first event";
  Screenshot("drovek-1-loaded");

  // The first row by its check box.
  HWND header = reinterpret_cast<HWND>(::SendMessageA(list, LVM_GETHEADER, 0, 0));
  RECT hr{};
  ::GetClientRect(header, &hr);
  MouseClick(list, 8, hr.bottom + 8);
  WaitFor([&] { return (::SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) >> 12) == 2; }, 5000);
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) >> 12, 2) << "ticked";
  // The 09 o'clock hour by a drag over the grid (from 10 up to 9: 10 has no events).
  DragHours(dialog, 10, 9);
  WaitFor([&] { return (::SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK) >> 12) == 2; }, 5000);
  EXPECT_EQ(::SendMessageA(list, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK) >> 12, 2) << "ticked by the grid";
  Screenshot("drovek-2-ticked");
  Click(dialog, IDC_START_BUTTON);
  HWND done = WaitDialog(p.dwProcessId, "Drovek", "Backup complete !");
  ASSERT_NE(done, nullptr) << "no end message";
  Screenshot("drovek-3-complete");
  EXPECT_EQ(Text(::GetDlgItem(dialog, IDC_TOTAL_PERCENT)), "100 %");
  Click(done, IDOK);
  WaitIdle(dialog);
  for (const char* file : {"2009_03_05\\Channel01\\20090305-07.dvr", "2009_03_05\\Channel04\\20090305-09.dvr"}) {
    const std::string path = folder_ + "\\" + file;
    const auto records = storage::ReadAllRecords(path);
    EXPECT_FALSE(records.empty()) << path;
    EXPECT_EQ(storage::CheckLinksAndIndex(path, records), "") << path;
  }
  const std::vector<uint8_t> before =
      base::testing::ReadFileBytes(folder_ + "\\2009_03_05\\Channel01\\20090305-07.dvr");

  // Again: every hour file exists. While the first question is up the
  // backup runs, and closing is refused.
  Click(dialog, IDC_START_BUTTON);
  HWND question = WaitDialog(p.dwProcessId, "Warning", "is exist");
  ASSERT_NE(question, nullptr);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
  HWND refused = WaitDialog(p.dwProcessId, "Drovek", "Please stop backup first !");
  ASSERT_NE(refused, nullptr);
  Screenshot("drovek-4-refused");
  Click(refused, IDOK);
  // Keep every file.
  for (int asked = 0; asked < 40; ++asked) {
    HWND q = WaitDialog(p.dwProcessId, "Warning", "is exist", 3000);
    if (!q) break;
    Click(q, IDNO);
    const DWORD start = ::GetTickCount();
    while (::IsWindow(q) && ::GetTickCount() - start < kWaitMs) ::Sleep(10);
  }
  done = WaitDialog(p.dwProcessId, "Drovek", "Backup complete !");
  ASSERT_NE(done, nullptr);
  Click(done, IDOK);
  WaitIdle(dialog);
  EXPECT_EQ(base::testing::ReadFileBytes(folder_ + "\\2009_03_05\\Channel01\\20090305-07.dvr"), before);

  // A second start brings the first to the front and ends.
  const PROCESS_INFORMATION second = Start();
  EXPECT_EQ(::WaitForSingleObject(second.hProcess, kWaitMs), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(second.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(::IsWindow(dialog));

  // Closing tells the player.
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(::WaitForSingleObject(p.hProcess, kWaitMs), WAIT_OBJECT_0);
  const DWORD start = ::GetTickCount();
  MSG msg;
  while (g_closedMessages == 0 && ::GetTickCount() - start < 5000) {
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    ::Sleep(10);
  }
  EXPECT_EQ(g_closedMessages, 1);
  EXPECT_TRUE(::IsWindowEnabled(player));
  ::DestroyWindow(player);
}

TEST_F(DrovekProgram, ThePreviewOfAKind3DiskHasSixteenTiles) {
  const PROCESS_INFORMATION p = Start();
  HWND dialog = WaitDialog(p.dwProcessId, "Drovek Backup");
  ASSERT_NE(dialog, nullptr);
  ChooseDisk(p.dwProcessId, dialog, 1);
  ::Sleep(500);
  int empty = 0, pictures = 0;
  CountTiles(dialog, 4, empty, pictures);
  EXPECT_EQ(pictures, 12);
  EXPECT_EQ(empty, 4) << "the missing fourth stream";
  Screenshot("drovek-5-sixteen");
  // The slider at its right end shows the event's last second.
  HWND slider = ::GetDlgItem(dialog, IDC_PREVIEW_SLIDER);
  ::SendMessageA(slider, TBM_SETPOS, TRUE, 360);
  ::SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 360), reinterpret_cast<LPARAM>(slider));
  WaitIdle(dialog);
  CountTiles(dialog, 4, empty, pictures);
  EXPECT_EQ(empty, 4);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(::WaitForSingleObject(p.hProcess, kWaitMs), WAIT_OBJECT_0);
}

// Any visible window of this class and title, of any process.
HWND WaitTopWindow(const char* cls, const char* title, DWORD ms = kWaitMs) {
  HWND found = nullptr;
  WaitFor([&] { return (found = ::FindWindowA(cls, title)) != nullptr && ::IsWindowVisible(found); }, ms);
  return found;
}

// The real player starts the backup tool from the installed folder, is
// disabled while it runs and enabled again when it closes.
TEST_F(DrovekProgram, ThePlayerStartsItAndIsEnabledAgainWhenItCloses) {
  const std::string dist = WindowsPath(DROVEK_DIST);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION lumeno{};
  const std::string exe = dist + "\\Lumeno.exe";
  ASSERT_TRUE(
      ::CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, dist.c_str(), &startup, &lumeno));
  processes_.push_back(lumeno);
  HWND player = WaitTopWindow("Lumeno", nullptr);
  ASSERT_NE(player, nullptr);
  ::Sleep(1000);
  ::PostMessageA(player, WM_COMMAND, MAKEWPARAM(kPlayerBackupCommand, 0), 0);
  HWND dialog = WaitTopWindow("#32770", "Drovek Backup");
  ASSERT_NE(dialog, nullptr) << "the player did not start Drovek.exe";
  EXPECT_TRUE(WaitFor([&] { return !::IsWindowEnabled(player); }, 5000)) << "disabled while the backup tool runs";
  Screenshot("drovek-6-from-player");
  DWORD pid = 0;
  ::GetWindowThreadProcessId(dialog, &pid);
  HANDLE drovek = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  ::PostMessageA(dialog, WM_CLOSE, 0, 0);
  if (drovek) {
    EXPECT_EQ(::WaitForSingleObject(drovek, kWaitMs), WAIT_OBJECT_0);
    ::CloseHandle(drovek);
  }
  EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(player) != FALSE; }, 10000))
      << "WM_BACKUP_CLOSED enables the player again";
  ::PostMessageA(player, WM_CLOSE, 0, 0);
  // The player may ask before it goes; the test's tear-down ends it otherwise.
  ::WaitForSingleObject(lumeno.hProcess, 5000);
}

}  // namespace

}  // namespace backup

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--image1=", 0) == 0) backup::g_image1 = a.substr(9);
    if (a.rfind("--image3=", 0) == 0) backup::g_image3 = a.substr(9);
  }
  return RUN_ALL_TESTS();
}
