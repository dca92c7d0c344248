/*
 * Carries the program from its start through one modal dialog to its end. InitInstance starts the
 * codecs and COM, then makes its checks one after another and leaves at the first that fails. It
 * returns FALSE on every path, after the dialog too, because the dialog's modal run is the whole
 * session. ExitInstance goes by the flags and handles set on the way, so it also suits a start
 * that stopped early.
 */
#include "enhancer/app/win32/enhancer_app.h"

#include <objbase.h>

#include <new>

#include "enhancer/app/win32/enhancer_dlg.h"
#include "enhancer/app/win32/vessary_resource.h"
#include "enhancer/win32/codec_bridge_win32.h"
#include "enhancer/win32/lang_table_win32.h"
#include "enhancer/win32/skin_library.h"
#include "framework/message_box_seam.h"

namespace enhancer {

namespace {

CEnhancerApp theApp;

// Held while the program runs: a second start finds it, whatever window
// titles other programs use.
constexpr const char* kInstanceMutex = "Vessary.SingleInstance";
constexpr const char* kRecorderClasses[] = {"DVR", "TKR_QX_V4_0"};

std::string ReplaceEscapedBreaks(std::string text) {
  // The text holds a backslash and an n as two characters; each pair becomes one line break, and
  // the search goes on behind it.
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
    text.replace(at, 2, "\n");
  }
  return text;
}

}  // namespace

CEnhancerApp& EnhancerApp() { return theApp; }

std::string LangText(const char* section, const char* key, unsigned resourceId) {
  return ProgramLangTable().GetText(section, key, resourceId);
}

int ShowEnhancerMessage(HWND owner, const std::string& text, UINT type) {
  return framework::ShowMessageBox(owner, text, std::string(), type);
}

CEnhancerApp::CEnhancerApp() : framework::CWinApp("Vessary") {}

bool CEnhancerApp::AnotherInstanceRuns() {
  // The handle is kept until ExitInstance, since the name exists only while a handle to it is
  // open.
  instanceMutex_ = ::CreateMutexA(nullptr, FALSE, kInstanceMutex);
  // The call also succeeds when the mutex exists, so the last error must be read at once to tell.
  // A null handle counts as another instance.
  if (instanceMutex_ != nullptr && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  // The first instance may still be starting: give its window a moment.
  for (int i = 0; i < 20; ++i) {
    // Twenty tries 100 ms apart make about two seconds; without a window the answer is still true.
    if (HWND first = ::FindWindowA(VESSARY_WINDOW_CLASS, nullptr)) {
      ::ShowWindow(first, SW_RESTORE);
      ::SetForegroundWindow(first);
      break;
    }
    ::Sleep(100);
  }
  return true;
}

BOOL CEnhancerApp::InitInstance() {
  SetRegistryKey("TKR");
  ProgramCodecBridge().InitCodecs();
  codecsStarted_ = true;
  // S_FALSE, for COM already initialised on this thread, counts as success and needs its
  // CoUninitialize as well.
  comStarted_ = SUCCEEDED(::CoInitialize(nullptr));

  if (AnotherInstanceRuns()) return FALSE;

  for (const char* cls : kRecorderClasses) {
    if (::FindWindowA(cls, nullptr) != nullptr) {
      ShowEnhancerMessage(nullptr,
                          ReplaceEscapedBreaks(LangText("Message", "IDS_MSG_DVRDETECTED", IDS_MSG_DVRDETECTED)),
                          MB_ICONWARNING);
      return FALSE;
    }
  }

  if (::GetSystemMetrics(SM_CXSCREEN) < 1024 || ::GetSystemMetrics(SM_CYSCREEN) < 768) {
    ShowEnhancerMessage(nullptr, LangText("Message", "IDS_MSG_BELOW1024x768", IDS_MSG_BELOW1024x768), MB_ICONERROR);
    return FALSE;
  }

  programFolder_ = RunningProgramFolder();
  skinLibraryPath_ = programFolder_ + kEnhancerSkinLibrary;
  std::string message;
  skinModule_ =
      LoadSkinLibrary(kEnhancerSkinLibrary, ProgramLangTable(), IDS_MSG_FILENOTFOUND, &message, programFolder_);
  if (skinModule_ == nullptr) {
    ShowEnhancerMessage(nullptr, message, MB_ICONERROR);
    return FALSE;
  }

  // The frame buffer every decode works in; without it nothing can be shown.
  bool frameBuffer = false;
  try {
    // Only a trial, so the buffer is unlocked at once. A null result and bad_alloc both count as
    // failure.
    frameBuffer = ProgramCodecBridge().LockFrameBuffer(kFrameBufferSmall) != nullptr;
    if (frameBuffer) ProgramCodecBridge().UnlockFrameBuffer();
  } catch (const std::bad_alloc&) {
    frameBuffer = false;
  }
  if (!frameBuffer) {
    ShowEnhancerMessage(nullptr, "Not enough memory for the picture buffers; Vessary cannot start.", MB_ICONERROR);
    return FALSE;
  }

  CEnhancerDlg dialog;
  mainWnd_ = &dialog;
  dialog.DoModal();
  // The dialog is a local object, so the pointer is cleared before it goes out of scope.
  mainWnd_ = nullptr;
  return FALSE;
}

int CEnhancerApp::ExitInstance() {
  if (codecsStarted_) ProgramCodecBridge().ExitCodecs();
  // Each flag and handle is reset after its release, so nothing is released twice.
  codecsStarted_ = false;
  if (comStarted_) ::CoUninitialize();
  comStarted_ = false;
  if (skinModule_ != nullptr) ::FreeLibrary(skinModule_);
  skinModule_ = nullptr;
  if (instanceMutex_ != nullptr) ::CloseHandle(instanceMutex_);
  instanceMutex_ = nullptr;
  return framework::CWinApp::ExitInstance();
}

}  // namespace enhancer
