// Drives a running Lumeno.exe the way a person does: skin buttons pressed on
// the main window, popup menus answered by keyboard, the source dialogs. The
// program test and the run script's demonstration share it (Windows only).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace player {

class LumenoDriver {
 public:
  LumenoDriver() = default;
  ~LumenoDriver();
  LumenoDriver(const LumenoDriver&) = delete;
  LumenoDriver& operator=(const LumenoDriver&) = delete;

  // Starts "<folder>\Lumeno.exe" in its folder and waits for its window.
  bool Start(const std::string& folder);
  // Takes a player that is already running (it may still be starting).
  bool Attach(DWORD timeoutMs);
  HWND Main() const { return main_; }
  DWORD Pid() const { return pid_; }
  HANDLE Process() const { return process_; }

  // A press and release of the skin button with this name.
  void Press(const char* button);
  void PressAndWait(const char* button);
  // Opens a skin button's popup menu and picks its n-th item (from 1).
  bool ChooseFromMenu(const char* button, int item);
  // A dialog of the player with this title. A message box of the player
  // (its caption is empty) that comes instead ends the wait: its text goes
  // to *message and the box is closed.
  HWND WaitDialog(const std::string& title, std::string* message = nullptr, DWORD timeoutMs = 30000);
  // Lets the player finish what the last press started, and paint.
  void Settle();

  // Open file, recorder disk, the disk listed under `diskName`, the event
  // in `eventRow`. `atDialog` sees each dialog before it is answered.
  // Returns what went wrong, or an empty text.
  std::string OpenRecorderDisk(const std::string& diskName, int eventRow = 0,
                               const std::function<void(const std::string& title, HWND dialog)>& atDialog = {});
  // Closes the player by its window and waits; false when it does not end.
  bool Close(DWORD* exitCode, DWORD timeoutMs = 30000);

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND main_ = nullptr;
};

}  // namespace player
