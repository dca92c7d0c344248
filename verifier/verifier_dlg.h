#pragma once
// Glemto's main dialog: load a BMP, verify its watermark block by block,
// show the processed copy with altered blocks marked, save it.
#include "framework/dialog.h"
#include "player/shared/dib_image.h"
#include "player/shared/watermark.h"

namespace verifier {

class CVerifierDlg : public framework::CDialog {
 public:
  CVerifierDlg();
  ~CVerifierDlg() override;

 protected:
  BOOL OnInitDialog() override;
  void OnPaint();
  void OnDestroy();
  LRESULT OnQueryDragIcon(WPARAM, LPARAM);
  void OnLoad();
  void OnVerify();
  void OnSave();
  void OnAbout();
  void OnQuit();

  DECLARE_MESSAGE_MAP()

 private:
  void DrawIntoFrame(HDC dc, const player::CDibImage& picture, int frameId);
  void InvalidateFrame(int frameId);
  int ShowMessage(const std::string& text, const char* caption, UINT icon);

  HICON icon_;
  HICON smallIcon_;
  player::CDibImage source_;
  player::CDibImage processed_;  // its own copy: never shares the source's buffers
  player::CWatermark watermark_;
};

}  // namespace verifier
