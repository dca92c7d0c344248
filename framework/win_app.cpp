/*
 * Runs a program around one application object and keeps its per-user settings. Constructing the
 * object makes it the global one; FrameworkRunApplication then fills in its fields, calls
 * InitInstance and enters the message loop in Run. Messages are offered to the framework windows
 * and the application before normal dispatch. The profile methods go to the registry once a
 * registry key is set, and to an INI file in the program folder until then.
 */
#include "framework/win_app.h"

#include <commctrl.h>

#include <vector>

#include "framework/module_info.h"

namespace framework {

namespace {

CWinApp* g_app = nullptr;

}  // namespace

// The object constructed last becomes the one AfxGetApp returns.
CWinApp::CWinApp(const char* appName) {
  if (appName) appName_ = appName;
  g_app = this;
}

CWinApp::~CWinApp() {
  // A later object may have taken over the global pointer; in that case it is left alone.
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

bool PreTranslateThroughParents(MSG* msg) {
  for (HWND hwnd = msg->hwnd; hwnd; hwnd = ::GetParent(hwnd)) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd && wnd->PreTranslateMessage(msg)) return true;
    // Stops at the first window that is not a child. For a popup GetParent returns the owner, and
    // without this check the owner would be offered messages meant for the popup.
    if (!(::GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) break;
  }
  CWinApp* app = AfxGetApp();
  return app && app->PreTranslateMessage(msg);
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

int CWinApp::Run() {
  MSG msg;
  for (;;) {
    // Three outcomes: positive for a message, 0 for WM_QUIT, whose wParam carries the exit code,
    // and -1 for an error, which ends the loop with exitCode_ unchanged.
    const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      exitCode_ = static_cast<int>(msg.wParam);
      break;
    }
    if (got < 0) break;
    if (!framework::PreTranslateThroughParents(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return ExitInstance();
}

void CWinApp::SetRegistryKey(const std::string& companyName) { registryKey_ = companyName; }

std::string CWinApp::ProfileIniPath() const { return programFolder_ + "\\" + appName_ + ".ini"; }

// With create set, missing keys are made and the key can be written; otherwise it is opened for
// reading and a missing one gives null. The caller closes the returned key.
HKEY CWinApp::OpenSectionKey(const std::string& section, bool create) const {
  const std::string path = "Software\\" + registryKey_ + "\\" + appName_ + "\\" + section;
  HKEY key = nullptr;
  LONG status = create ? ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                           nullptr, &key, nullptr)
                       : ::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

UINT CWinApp::GetProfileInt(const std::string& section, const std::string& entry, int fallback) const {
  if (registryKey_.empty()) {
    return ::GetPrivateProfileIntA(section.c_str(), entry.c_str(), fallback, ProfileIniPath().c_str());
  }
  HKEY key = OpenSectionKey(section, false);
  if (!key) return static_cast<UINT>(fallback);
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  const LONG status = ::RegQueryValueExA(key, entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  ::RegCloseKey(key);
  // The type has to match as well: a four-byte value of another type would fit the buffer but is
  // not a number. A longer value makes the query fail, so it gives the fallback too.
  return (status == ERROR_SUCCESS && type == REG_DWORD) ? value : static_cast<UINT>(fallback);
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& entry,
                                      const std::string& fallback) const {
  if (registryKey_.empty()) {
    std::vector<char> buffer(4096);
    const DWORD n = ::GetPrivateProfileStringA(section.c_str(), entry.c_str(), fallback.c_str(), buffer.data(),
                                               static_cast<DWORD>(buffer.size()), ProfileIniPath().c_str());
    return std::string(buffer.data(), n);
  }
  HKEY key = OpenSectionKey(section, false);
  if (!key) return fallback;
  DWORD type = 0;
  DWORD size = 0;
  std::string value = fallback;
  // The first query passes no buffer and just learns the type and size; the second one fetches the
  // data.
  if (::RegQueryValueExA(key, entry.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
    std::string buffer(size + 1, '\0');
    DWORD got = size;
    if (::RegQueryValueExA(key, entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]), &got) ==
        ERROR_SUCCESS) {
      // The stored size normally counts the terminating null, and a registry string may also lack
      // one, so trailing nulls are stripped instead of dropping a fixed single byte.
      buffer.resize(got);
      while (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
      value = buffer;
    }
  }
  ::RegCloseKey(key);
  return value;
}

BOOL CWinApp::WriteProfileInt(const std::string& section, const std::string& entry, int value) {
  if (registryKey_.empty()) return WriteProfileString(section, entry, std::to_string(value));
  HKEY key = OpenSectionKey(section, true);
  if (!key) return FALSE;
  // A negative value is stored as its 32-bit pattern; -5 becomes 0xFFFFFFFB.
  const DWORD data = static_cast<DWORD>(value);
  const LONG status =
      ::RegSetValueExA(key, entry.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) {
  if (registryKey_.empty()) {
    return ::WritePrivateProfileStringA(section.c_str(), entry.c_str(), value.c_str(), ProfileIniPath().c_str());
  }
  HKEY key = OpenSectionKey(section, true);
  if (!key) return FALSE;
  // REG_SZ data includes the terminating null, hence the extra byte.
  const LONG status = ::RegSetValueExA(key, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// The fields are set before InitInstance, so an override can already use the command line, the
// program folder and the profile. Returns -1 when no application object has been constructed.
int FrameworkRunApplication(HINSTANCE instance, const char* commandLine, int showCommand) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->instance_ = instance;
  app->cmdLine_ = commandLine ? commandLine : "";
  app->cmdShow_ = showCommand;
  const std::string file = framework::ModuleFileName(instance);
  app->programFolder_ = framework::ModuleFolder(instance);
  // A name given to the constructor wins. Otherwise the file name without folder and last
  // extension is used: "C:\Apps\tool.exe" gives "tool".
  if (app->appName_.empty()) {
    const size_t slash = file.find_last_of("\\/");
    std::string name = file.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = name.find_last_of('.');
    app->appName_ = dot == std::string::npos ? name : name.substr(0, dot);
  }
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  ::InitCommonControlsEx(&controls);
  if (!app->InitInstance()) {
    // A refused start skips the loop but still goes through ExitInstance. On the other path Run
    // calls it.
    return app->ExitInstance();
  }
  return app->Run();
}

}  // namespace framework
