#include "framework/file_dialog.h"

#include <cstring>

#include "framework/wnd.h"

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_openFileDialog(openFileDialog) {
  if (defaultExt) m_defaultExt = defaultExt;
  if (filter) {
    m_filter = filter;
    for (char& c : m_filter) {
      if (c == '|') c = '\0';
    }
    m_filter.push_back('\0');
  }
  if (fileName) std::strncpy(m_fileName, fileName, sizeof m_fileName - 1);
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.hwndOwner = parent ? parent->GetSafeHwnd() : nullptr;
  m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
  m_ofn.lpstrFile = m_fileName;
  m_ofn.nMaxFile = sizeof m_fileName;
  m_ofn.lpstrDefExt = m_defaultExt.empty() ? nullptr : m_defaultExt.c_str();
  m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal() {
  const BOOL chosen = m_openFileDialog ? ::GetOpenFileNameA(&m_ofn) : ::GetSaveFileNameA(&m_ofn);
  return chosen ? IDOK : IDCANCEL;
}
