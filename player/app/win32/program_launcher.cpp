/*
 * Checks that the program file exists, then starts it without waiting for it to finish; a failure
 * leaves its reason in the caller's string, which must not be null.
 */
#include "player/app/win32/program_launcher.h"

#include <windows.h>

#include <vector>

#include "player/app/main_frame_rules.h"
#include "storage/dvr_paths.h"

namespace player {

bool StartProgram(const std::string& path, std::string* reason) {
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *reason = path + " is not installed.";
    return false;
  }
  std::string commandLine = QuotedCommandLine(path);
  // CreateProcessA needs a command line it may write to, so the quoted path is copied into a
  // zero-terminated buffer.
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  const std::string folder = storage::FolderOfPath(path);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(path.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    *reason = path + " could not be started (error " + std::to_string(::GetLastError()) + ").";
    return false;
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // Closing the two handles does not end the started program.
  return true;
}

}  // namespace player
