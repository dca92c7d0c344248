/*
 * Looks for a window of the player's class before building anything; if there is none, creates the
 * main frame, which frame_ owns until ExitInstance releases it.
 */
#include "player/app/win32/playback_app.h"

namespace player {

BOOL CPlaybackApp::InitInstance() {
  // A second start brings the running player forward and ends.
  if (HWND running = ::FindWindowA(CMainFrame::kClassName, nullptr)) {
    ::ShowWindow(running, SW_RESTORE);
    ::SetForegroundWindow(running);
    exitCode_ = 0;
    return FALSE;
  }
  PlayerPlayback& playback = ThePlayerPlayback();
  playback.Context().ProgramFolder() = GetProgramFolder();
  frame_ = std::make_unique<CMainFrame>(playback, GetProgramFolder());
  if (!frame_->Create()) {
    frame_.reset();
    exitCode_ = 1;
    return FALSE;
  }
  mainWnd_ = frame_.get();
  frame_->ShowWindow(cmdShow_ == SW_HIDE ? SW_SHOW : cmdShow_);
  ::UpdateWindow(frame_->GetSafeHwnd());
  frame_->SwitchDisplayMode();
  return TRUE;
}

int CPlaybackApp::ExitInstance() {
  // mainWnd_ is a plain pointer to the object frame_ owns, so it is cleared before that object
  // goes.
  mainWnd_ = nullptr;
  frame_.reset();
  return exitCode_;
}

}  // namespace player
