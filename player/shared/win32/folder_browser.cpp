/*
 * Runs the shell's folder dialog around one file-wide buffer: the preset goes in first, the
 * callback selects it once the dialog is up, and the chosen path replaces it. Instances share the
 * buffer, so constructing another one wipes the last result.
 */
#include "player/shared/win32/folder_browser.h"

#include <ole2.h>
#include <shlobj.h>

#include <cstring>

namespace player {

namespace {

char g_folder[CFolderBrowser::kPathCapacity];

}  // namespace

CFolderBrowser::CFolderBrowser() { g_folder[0] = '\0'; }

std::string CFolderBrowser::Path() { return g_folder; }

int CALLBACK CFolderBrowser::Callback(HWND hwnd, UINT msg, LPARAM lp, LPARAM) {
  if (msg == BFFM_INITIALIZED && g_folder[0] != '\0') {
    ::SendMessageA(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(g_folder));
  } else if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    if (::SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lp), path))
      ::SendMessageA(hwnd, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
  }
  return 0;
}

int CFolderBrowser::BrowseForFolder(framework::CWnd* owner, const char* title, const char* preset) {
  // 259 characters still fit with the terminator. A null, empty or longer preset leaves the buffer
  // alone, so an earlier choice becomes the start folder.
  if (preset && preset[0] != '\0' && std::strlen(preset) < kPathCapacity) std::strcpy(g_folder, preset);
  const HRESULT com = ::OleInitialize(nullptr);
  BROWSEINFOA info{};
  info.hwndOwner = owner ? owner->GetSafeHwnd() : nullptr;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE;
  info.lpfn = Callback;
  LPITEMIDLIST chosen = ::SHBrowseForFolderA(&info);
  int result = kCancelled;
  if (chosen) {
    char path[MAX_PATH] = {};
    // Emptied first, so an item without a file-system path gives kChosen with an empty Path(), not
    // the preset.
    g_folder[0] = '\0';
    if (::SHGetPathFromIDListA(chosen, path)) lstrcpynA(g_folder, path, sizeof g_folder);
    ::CoTaskMemFree(chosen);
    result = kChosen;
  }
  if (SUCCEEDED(com)) ::OleUninitialize();
  return result;
}

}  // namespace player
