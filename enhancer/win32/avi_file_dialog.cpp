/*
 * Extends the standard file dialog with a child template whose buttons are filled from the profile
 * when the dialog opens and written back when it closes. The constructor puts the object's address
 * into lCustData; HookProc picks it up at WM_INITDIALOG, keeps it as a property of the child
 * window and from then on routes messages to OnInit, OnTypeChange and OnDestroy. The final state
 * stays in storage_ and speed_, so a caller can read it after the windows are gone.
 */
#include "enhancer/win32/avi_file_dialog.h"

#include <cstring>

#include "enhancer/win32/enhancer_dialogs_resource.h"
#include "framework/module_info.h"
#include "framework/win_app.h"

namespace enhancer {

namespace {

constexpr const char* kSection = "Save";
constexpr int kFileTypeCombo = 1136;  // the standard dialog's file-type combo box

}  // namespace

CAviFileDialog::CAviFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                               const char* filter, framework::CWnd* parent, Form form, framework::IIniStore* profile,
                               HMODULE resourceModule)
    : framework::CFileDialog(openFileDialog, defaultExt, fileName, flags, filter, parent),
      form_(form),
      profile_(profile) {
  // With OFN_EXPLORER the template becomes a child window of the standard dialog and the hook gets
  // that child's messages, which is why the code below reaches the dialog itself through
  // GetParent.
  ofn_.Flags |= OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_EXPLORER;
  ofn_.hInstance = resourceModule ? resourceModule : framework::CurrentModule();
  ofn_.lpTemplateName = MAKEINTRESOURCEA(form == kEnhancer ? IDD_AVIFILE_STORAGE : IDD_AVIFILE_CHOICE);
  ofn_.lpfnHook = HookProc;
  // The hook is a static function, so this is its only way to the object, which must stay alive
  // and in place while the dialog is open.
  ofn_.lCustData = reinterpret_cast<LPARAM>(this);
}

int CAviFileDialog::ReadProfile(const char* key, int fallback) const {
  // An explicit store wins over the application's profile. With neither, reading yields the
  // fallback and WriteProfile drops the value.
  if (profile_) return profile_->GetInt(kSection, key, fallback);
  framework::CWinApp* app = framework::AfxGetApp();
  return app ? int(app->GetProfileInt(kSection, key, fallback)) : fallback;
}

void CAviFileDialog::WriteProfile(const char* key, int value) {
  if (profile_) {
    profile_->WriteInt(kSection, key, value);
  } else if (framework::CWinApp* app = framework::AfxGetApp()) {
    app->WriteProfileInt(kSection, key, value);
  }
}

UINT_PTR CALLBACK CAviFileDialog::HookProc(HWND child, UINT msg, WPARAM, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
    auto* self = reinterpret_cast<CAviFileDialog*>(ofn->lCustData);
    ::SetPropA(child, "enhancer.CAviFileDialog", self);
    self->OnInit(child);
    return TRUE;
  }
  auto* self = static_cast<CAviFileDialog*>(::GetPropA(child, "enhancer.CAviFileDialog"));
  // Messages that arrive before WM_INITDIALOG find no property yet; 0 leaves them to the default
  // handling.
  if (self == nullptr) return 0;
  if (msg == WM_NOTIFY) {
    const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lp);
    // CDN_INITDONE is handled too, so that the file type selected at opening takes effect before
    // the user changes it.
    if (notify->hdr.code == CDN_TYPECHANGE || notify->hdr.code == CDN_INITDONE) self->OnTypeChange();
  } else if (msg == WM_DESTROY) {
    self->OnDestroy();
    ::RemovePropA(child, "enhancer.CAviFileDialog");
  }
  return 0;
}

void CAviFileDialog::OnInit(HWND child) {
  child_ = child;
  const HFONT font = reinterpret_cast<HFONT>(::SendMessageA(::GetParent(child), WM_GETFONT, 0, 0));
  if (form_ == kEnhancer) {
    HWND box = ::GetDlgItem(child, IDC_AVIFILE_STORAGE);
    if (font) ::SendMessageA(box, WM_SETFONT, WPARAM(font), TRUE);
    ::SetWindowTextA(box, "Optimize for storage");
    storage_ = ReadProfile("StorageCheck", 0) != 0;
    ::CheckDlgButton(child, IDC_AVIFILE_STORAGE, storage_ ? BST_CHECKED : BST_UNCHECKED);
  } else {
    for (int id : {IDC_AVIFILE_CHOICE_STORAGE, IDC_AVIFILE_CHOICE_SPEED})
      if (font) ::SendDlgItemMessageA(child, id, WM_SETFONT, WPARAM(font), TRUE);
    ::SetDlgItemTextA(child, IDC_AVIFILE_CHOICE_STORAGE, "Optimize for storage");
    ::SetDlgItemTextA(child, IDC_AVIFILE_CHOICE_SPEED, "Optimize for speed");
    storage_ = ReadProfile("StorageCheck", 0) != 0;
    // Speed wins when both are stored: with StorageCheck 1 and SpeedCheck 1 just the speed button
    // is checked. With nothing stored, the defaults 0 and 1 also give speed.
    speed_ = ReadProfile("SpeedCheck", 1) != 0;
    ::CheckDlgButton(child, IDC_AVIFILE_CHOICE_SPEED, speed_ ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(child, IDC_AVIFILE_CHOICE_STORAGE, !speed_ && storage_ ? BST_CHECKED : BST_UNCHECKED);
  }
}

void CAviFileDialog::OnTypeChange() {
  HWND combo = ::GetDlgItem(::GetParent(child_), kFileTypeCombo);
  char text[512] = {};
  const LRESULT selected = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  // The length excludes the terminator, so up to 511 characters fit in the 512 bytes. A longer
  // entry leaves text empty, which counts as not "*.dvr" and shows the controls.
  if (selected != CB_ERR && ::SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(selected), 0) < LRESULT(sizeof text))
    ::SendMessageA(combo, CB_GETLBTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(text));
  const bool dvr = std::strstr(text, "*.dvr") != nullptr;
  for (HWND item = ::GetWindow(child_, GW_CHILD); item; item = ::GetWindow(item, GW_HWNDNEXT))
    ::ShowWindow(item, dvr ? SW_HIDE : SW_SHOW);
}

void CAviFileDialog::OnDestroy() {
  if (form_ == kEnhancer) {
    // At WM_DESTROY the child controls still exist, so their state can be read here; hidden ones
    // keep theirs as well.
    storage_ = ::IsDlgButtonChecked(child_, IDC_AVIFILE_STORAGE) == BST_CHECKED;
    WriteProfile("StorageCheck", storage_ ? 1 : 0);
  } else {
    storage_ = ::IsDlgButtonChecked(child_, IDC_AVIFILE_CHOICE_STORAGE) == BST_CHECKED;
    speed_ = ::IsDlgButtonChecked(child_, IDC_AVIFILE_CHOICE_SPEED) == BST_CHECKED;
    WriteProfile("StorageCheck", storage_ ? 1 : 0);
    WriteProfile("SpeedCheck", speed_ ? 1 : 0);
  }
  child_ = nullptr;
}

}  // namespace enhancer
