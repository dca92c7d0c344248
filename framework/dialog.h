#pragma once
// A dialog made from a dialog template resource, modal or modeless.
#include "framework/wnd.h"

namespace framework {

class CDialog : public CWnd {
 public:
  // templateId names a DIALOG resource of the module that links this code,
  // unless SetResourceModule names another.
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  void SetResourceModule(HMODULE module) { resourceModule_ = module; }

  // Runs the dialog modally and returns the value given to EndDialog
  // (-1 when the template cannot be loaded).
  virtual INT_PTR DoModal();
  // Creates the dialog modeless; it lives until DestroyWindow.
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  // Creates the dialog modeless inside a window of another module (a plug-in's
  // panel in its host's window); it lives until DestroyWindow.
  BOOL CreateChild(UINT templateId, HWND parent);
  void EndDialog(INT_PTR result);

  // Keyboard navigation (Tab, Enter, Escape) for the dialog's controls.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }

  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  UINT templateId_;
  CWnd* parentWnd_;

 private:
  friend INT_PTR CALLBACK FrameworkDialogProc(HWND, UINT, WPARAM, LPARAM);
  HWND CreateFromTemplate(HWND owner);

  HMODULE resourceModule_;
  bool modal_ = false;
  bool endRequested_ = false;
  bool defaultRequested_ = false;  // the message went unhandled: let the dialog manager act
  INT_PTR result_ = -1;
};

INT_PTR CALLBACK FrameworkDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace framework
