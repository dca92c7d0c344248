// The four exports of Ostrel.dll.
#include "codec/keydialog/ostrel.h"

#include "codec/keydialog/key_store.h"
#include "codec/keydialog/win32/decrypt_dialog.h"
#include "codec/keydialog/win32/encrypt_dialog.h"
#include "codec/keydialog/win32/host_paths.h"
#include "codec/keydialog/win32/key_function_binding.h"
#include "codec/keydialog/win32/user_data_protector.h"
#include "framework/private_profile_ini.h"

namespace keydialog {
namespace {

// The caller's window as the dialog's owner; it is not ours to destroy.
class ForeignWindow : public framework::CWnd {
 public:
  explicit ForeignWindow(HWND hwnd) { hwnd_ = hwnd; }
  ~ForeignWindow() override { hwnd_ = nullptr; }
};

// Binds the key function for this call, shows the dialog and hands out the
// key words on OK. The dispatcher library is unloaded when the call returns.
template <class Dialog>
int RunPasswordDialog(HWND parent, int* word1, int* word2, int languageId) {
  KeyFunctionBinding binding(LibraryFolder());
  if (!binding.Function()) return OSTREL_FAILED;

  ForeignWindow owner(parent);
  Dialog dialog(parent ? &owner : nullptr, languageId, binding.Function());
  switch (dialog.DoModal()) {
    case IDOK:
      if (word1) *word1 = dialog.word1_;
      if (word2) *word2 = dialog.word2_;
      return OSTREL_OK;
    case IDCANCEL:
      return OSTREL_CANCEL;
    default:
      return OSTREL_FAILED;
  }
}

storage::SystemTime LocalNow() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  storage::SystemTime time;
  time.wYear = now.wYear;
  time.wMonth = now.wMonth;
  time.wDayOfWeek = now.wDayOfWeek;
  time.wDay = now.wDay;
  time.wHour = now.wHour;
  time.wMinute = now.wMinute;
  time.wSecond = now.wSecond;
  time.wMilliseconds = now.wMilliseconds;
  return time;
}

}  // namespace
}  // namespace keydialog

extern "C" {

int OSTREL_API AskPasswordDlg(HWND parent, int* word1, int* word2, int languageId) {
  return keydialog::RunPasswordDialog<keydialog::DecryptDlg>(parent, word1, word2, languageId);
}

int OSTREL_API OpenUserPasswordDlg(HWND parent, int* word1, int* word2, int languageId) {
  return keydialog::RunPasswordDialog<keydialog::EncryptDlg>(parent, word1, word2, languageId);
}

int OSTREL_API GetKeys(int id, int* word1) {
  framework::PrivateProfileIni ini(keydialog::KeyStorePath());
  keydialog::UserDataProtector protector;
  keydialog::KeyStore store(ini, protector, keydialog::LocalNow);
  return store.GetKeys(id, word1);
}

int OSTREL_API SaveKeys(int id, int word1, int word2) {
  framework::PrivateProfileIni ini(keydialog::KeyStorePath());
  keydialog::UserDataProtector protector;
  keydialog::KeyStore store(ini, protector, keydialog::LocalNow);
  return store.SaveKeys(id, word1, word2);
}

}  // extern "C"
