/*
 * Loads a BMP, checks its watermark and shows the source and the processed result side by side in
 * two frames. Loading fills source_ and empties processed_; verifying fills processed_ from the
 * checker's buffer; saving writes processed_ and is refused while it is empty. The handlers only
 * invalidate the frames, and OnPaint draws whatever the two pictures hold at that moment.
 */
#include "verifier/verifier_dlg.h"

#include <utility>

#include "verifier/verifier_about_dlg.h"
#include "verifier/verifier_app.h"
#include "framework/file_dialog.h"
#include "framework/gdi.h"
#include "framework/message_box_seam.h"
#include "verifier/resource.h"

namespace verifier {

namespace {

const char kBitmapFilter[] = "Bitmap Files (*.bmp)|*.bmp||";
const char kDialogSection[] = "IDD_GLEMTO_DIALOG";

// A copy of what `from` holds, owned by the copy.
void CopyPicture(const player::DibInfo& info, const uint8_t* bits, size_t size, player::CDibImage* to) {
  // The vector takes its own copy of the bytes, so the picture survives when the buffer behind
  // `bits` is released.
  to->SetData(info, std::vector<uint8_t>(bits, bits + size));
}

}  // namespace

// IDOK is routed to OnQuit. The embed button has no entry here and is hidden at start.
BEGIN_MESSAGE_MAP(CVerifierDlg, framework::CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_BN_CLICKED(IDC_BTN_LOADIMAGE, OnLoad)
ON_BN_CLICKED(IDC_BTN_VERIFY, OnVerify)
ON_BN_CLICKED(IDC_BTN_SAVEPRCIMAGE, OnSave)
ON_BN_CLICKED(IDC_BTN_ABOUTBOX, OnAbout)
ON_BN_CLICKED(IDOK, OnQuit)
END_MESSAGE_MAP()

CVerifierDlg::CVerifierDlg() : framework::CDialog(IDD_GLEMTO_DIALOG) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  // Both sizes come from the same icon resource. They are loaded without LR_SHARED, so this object
  // owns them and the destructor must destroy them.
  icon_ = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 32, 32, 0));
  smallIcon_ = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
}

CVerifierDlg::~CVerifierDlg() {
  if (icon_) ::DestroyIcon(icon_);
  if (smallIcon_) ::DestroyIcon(smallIcon_);
}

BOOL CVerifierDlg::OnInitDialog() {
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  ::ShowWindow(GetDlgItem(IDC_BTN_EMBED), SW_HIDE);

  const CVerifierApp& app = VerifierApp();
  // The template's own title and labels serve as fallbacks, so a partial language file changes
  // only the texts it contains.
  SetWindowText(app.GetDialogText(kDialogSection, "IDD_GLEMTO_DIALOG", GetWindowText()));
  const std::pair<int, const char*> controls[] = {
      {IDOK, "IDOK"},
      {IDC_STC_Source, "IDC_STC_Source"},
      {IDC_STC_Processed, "IDC_STC_Processed"},
      {IDC_BTN_LOADIMAGE, "IDC_BTN_LOADIMAGE"},
      {IDC_BTN_VERIFY, "IDC_BTN_VERIFY"},
      {IDC_BTN_SAVEPRCIMAGE, "IDC_BTN_SAVEPRCIMAGE"},
      {IDC_BTN_ABOUTBOX, "IDC_BTN_ABOUTBOX"},
  };
  for (const auto& control : controls) {
    SetDlgItemText(control.first, app.GetDialogText(kDialogSection, control.second, GetDlgItemText(control.first)));
  }
  return TRUE;
}

int CVerifierDlg::ShowMessage(const std::string& text, const char* caption, UINT icon) {
  return framework::ShowMessageBox(hwnd_, text, caption, MB_OK | icon);
}

void CVerifierDlg::OnLoad() {
  framework::CFileDialog dialog(TRUE, "bmp", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kBitmapFilter, this);
  if (dialog.DoModal() != IDOK) return;

  // Pictures the watermark cannot be checked on (below 24 bits) are refused
  // here rather than reported intact after comparing nothing.
  player::CDibImage loaded;
  // The file goes into a local picture first, so a refused one leaves the current source and
  // result untouched. The bit count is looked at only after a successful load.
  if (!loaded.LoadBmp(dialog.GetPathName()) || !player::CWatermark::SupportsBitCount(loaded.BitCount())) {
    ShowMessage(LoadResourceString(IDS_FormatNotSupported), "Error", MB_ICONERROR);
    return;
  }
  CopyPicture(*loaded.GetInfo(), loaded.GetBits(), loaded.GetBitsSize(), &source_);
  // The processed picture belongs to the previous source.
  processed_.Detach();
  watermark_.FreeBits();
  // Both areas need repainting: the first for the new picture, the second to erase the old result,
  // since an empty picture draws nothing.
  InvalidateFrame(IDC_STC_SourceFrame);
  InvalidateFrame(IDC_STC_ProcessedFrame);
  ::EnableWindow(GetDlgItem(IDC_BTN_VERIFY), TRUE);
}

void CVerifierDlg::OnVerify() {
  if (!source_.HasImage()) return;
  // Results of an earlier check are dropped before the source is attached again, so Verify can be
  // pressed repeatedly.
  watermark_.FreeBits();
  watermark_.Attach(source_.GetInfo()->header, source_.GetBits());
  const CVerifierApp& app = VerifierApp();
  // A failure here means the check could not be carried out, which is different from finding
  // altered blocks. It returns before processed_ is changed.
  if (!watermark_.Verify()) {
    ShowMessage(app.GetMessageText(1, IDS_InvalidImageSize), "Error", MB_ICONERROR);
    return;
  }
  // Pairs the source's header with the checker's pixels. The copy keeps the result usable after
  // the next FreeBits.
  CopyPicture(*source_.GetInfo(), watermark_.GetBits(), watermark_.GetBitsSize(), &processed_);
  // The update that follows paints at once, so the result is already visible while the warning box
  // holds up this handler.
  InvalidateFrame(IDC_STC_ProcessedFrame);
  ::UpdateWindow(hwnd_);
  if (watermark_.IsTampered()) ShowMessage(app.GetMessageText(2, IDS_VerifyError), "Warning", MB_ICONWARNING);
}

void CVerifierDlg::OnSave() {
  // Empty until a check has succeeded since the last load, so a result can never be saved for a
  // previous source.
  if (!processed_.HasImage()) {
    ShowMessage(VerifierApp().GetMessageText(0, IDS_NoImageSaved), "Error", MB_ICONERROR);
    return;
  }
  framework::CFileDialog dialog(FALSE, "bmp", nullptr, OFN_HIDEREADONLY, kBitmapFilter, this);
  if (dialog.DoModal() != IDOK) return;
  if (!processed_.SaveBmp(dialog.GetPathName())) {
    ShowMessage("The file " + dialog.GetPathName() + " could not be written.", "Error", MB_ICONERROR);
  }
}

void CVerifierDlg::OnAbout() {
  CVerifierAboutDlg about;
  about.DoModal();
}

void CVerifierDlg::OnQuit() { EndDialog(IDOK); }

void CVerifierDlg::OnDestroy() {
  // The dialog object outlives its window, so the picture is released here and not left to the
  // destructor.
  processed_.Detach();
  Default();
}

LRESULT CVerifierDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(icon_); }

void CVerifierDlg::InvalidateFrame(int frameId) {
  // GetWindowRect reports screen coordinates, while InvalidateRect expects the dialog's client
  // coordinates. The mapping treats the rectangle as two points, hence the count of 2, and the
  // erase flag clears the old picture.
  RECT rect;
  HWND frame = GetDlgItem(frameId);
  ::GetWindowRect(frame, &rect);
  ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&rect), 2);
  ::InvalidateRect(hwnd_, &rect, TRUE);
}

void CVerifierDlg::DrawIntoFrame(HDC dc, const player::CDibImage& picture, int frameId) {
  if (!picture.HasImage()) return;
  // Painting happens on the dialog's surface, not in the frame control, so the frame's client area
  // is mapped to dialog coordinates. The inset of 2 pixels a side keeps the border visible: a 200
  // x 150 area leaves 196 x 146 for the picture.
  RECT dest;
  HWND frame = GetDlgItem(frameId);
  ::GetClientRect(frame, &dest);
  ::MapWindowPoints(frame, hwnd_, reinterpret_cast<POINT*>(&dest), 2);
  ::InflateRect(&dest, -2, -2);
  const RECT source = {0, 0, picture.Width(), picture.Height()};
  picture.Draw(dc, source, dest, SRCCOPY);
}

void CVerifierDlg::OnPaint() {
  const framework::PaintDc dc(hwnd_);
  if (::IsIconic(hwnd_)) {
    RECT client;
    GetClientRect(&client);
    // Centres the icon, with the added 1 rounding an odd remainder up: a client width of 37 and an
    // icon width of 32 give x = 3.
    const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, icon_);
  } else {
    DrawIntoFrame(dc, source_, IDC_STC_SourceFrame);
    DrawIntoFrame(dc, processed_, IDC_STC_ProcessedFrame);
  }
}

}  // namespace verifier
