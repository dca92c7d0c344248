#pragma once
// The application object: one global instance per program, started by the
// class library's WinMain, which runs InitInstance, then the message pump
// (Run) when InitInstance returns TRUE, and ExitInstance at the end.
#include <windows.h>

#include <string>

#include "framework/wnd.h"

namespace framework {

class CWinApp {
 public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // Returns the program's exit code.
  virtual int ExitInstance() { return exitCode_; }
  // Pumps messages until WM_QUIT, then returns ExitInstance().
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);

  // The folder of the program's file, without a trailing backslash: every
  // data and settings path is built from it.
  const std::string& GetProgramFolder() const { return programFolder_; }

  // Per-user profile: with a registry key set, values live under
  // HKCU\Software\<key>\<application name>\<section>; otherwise in
  // "<application name>.ini" in the program folder.
  void SetRegistryKey(const std::string& companyName);
  UINT GetProfileInt(const std::string& section, const std::string& entry, int fallback) const;
  std::string GetProfileString(const std::string& section, const std::string& entry,
                               const std::string& fallback = {}) const;
  BOOL WriteProfileInt(const std::string& section, const std::string& entry, int value);
  BOOL WriteProfileString(const std::string& section, const std::string& entry, const std::string& value);

  HINSTANCE instance_ = nullptr;
  std::string appName_;
  std::string registryKey_;
  std::string cmdLine_;
  int cmdShow_ = SW_SHOWNORMAL;
  CWnd* mainWnd_ = nullptr;

 protected:
  int exitCode_ = 0;

 private:
  friend int FrameworkRunApplication(HINSTANCE, const char*, int);
  std::string ProfileIniPath() const;
  HKEY OpenSectionKey(const std::string& section, bool create) const;

  std::string programFolder_;
};

// The program's application object (nullptr before it is constructed).
CWinApp* AfxGetApp();

// What WinMain does; also callable from tests that host an application object.
int FrameworkRunApplication(HINSTANCE instance, const char* commandLine, int showCommand);

// Offers a message to the framework windows from its target up to the top
// level, then to the application; true when one of them handled it.
bool PreTranslateThroughParents(MSG* msg);

}  // namespace framework
