/*
 * Fills an OPENFILENAMEA from the constructor's arguments and shows the open or save dialog with
 * it. The structure points into this object's own strings and buffer, so those must stay in place
 * while it is used.
 */
#include "framework/file_dialog.h"

#include <cstring>

#include "framework/wnd.h"

namespace framework {

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : openFileDialog_(openFileDialog) {
  if (defaultExt) defaultExt_ = defaultExt;
  if (filter) {
    filter_ = filter;
    // "Text|*.txt||" becomes "Text", "*.txt" and an empty string, each ended by a null.
    for (char& c : filter_) {
      if (c == '|') c = '\0';
    }
    filter_.push_back('\0');
  }
  // The buffer starts zeroed and its last byte is not written, so a longer name is cut but stays
  // terminated.
  if (fileName) std::strncpy(fileName_, fileName, sizeof fileName_ - 1);
  ofn_.lStructSize = sizeof ofn_;
  ofn_.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
  ofn_.lpstrFilter = filter_.empty() ? nullptr : filter_.c_str();
  ofn_.lpstrFile = fileName_;
  ofn_.nMaxFile = sizeof fileName_;
  ofn_.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
  ofn_.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  const BOOL chosen = openFileDialog_ ? ::GetOpenFileNameA(&ofn_) : ::GetSaveFileNameA(&ofn_);
  return chosen ? IDOK : IDCANCEL;
}

}  // namespace framework
