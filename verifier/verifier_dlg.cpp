#include "verifier/verifier_dlg.h"

#include <utility>

#include "verifier/verifier_about_dlg.h"
#include "verifier/verifier_app.h"
#include "framework/file_dialog.h"
#include "framework/message_box_seam.h"
#include "verifier/resource.h"

namespace {

const char kBitmapFilter[] = "Bitmap Files (*.bmp)|*.bmp||";
const char kDialogSection[] = "IDD_GLEMTO_DIALOG";

// A copy of what `from` holds, owned by the copy.
void CopyPicture(const DibInfo& info, const uint8_t* bits, size_t size, CDibImage* to) {
  to->SetData(info, std::vector<uint8_t>(bits, bits + size));
}

}  // namespace

BEGIN_MESSAGE_MAP(CVerifierDlg, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
ON_MESSAGE(WM_QUERYDRAGICON, OnQueryDragIcon)
ON_BN_CLICKED(IDC_BTN_LOADIMAGE, OnLoad)
ON_BN_CLICKED(IDC_BTN_VERIFY, OnVerify)
ON_BN_CLICKED(IDC_BTN_SAVEPRCIMAGE, OnSave)
ON_BN_CLICKED(IDC_BTN_ABOUTBOX, OnAbout)
ON_BN_CLICKED(IDOK, OnQuit)
END_MESSAGE_MAP()

CVerifierDlg::CVerifierDlg() : CDialog(IDD_GLEMTO_DIALOG) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  m_hIcon = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 32, 32, 0));
  m_hSmallIcon = static_cast<HICON>(::LoadImageA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0));
}

CVerifierDlg::~CVerifierDlg() {
  if (m_hIcon) ::DestroyIcon(m_hIcon);
  if (m_hSmallIcon) ::DestroyIcon(m_hSmallIcon);
}

BOOL CVerifierDlg::OnInitDialog() {
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  ::ShowWindow(GetDlgItem(IDC_BTN_EMBED), SW_HIDE);

  const CVerifierApp& app = VerifierApp();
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
  return framework::ShowMessageBox(m_hWnd, text, caption, MB_OK | icon);
}

void CVerifierDlg::OnLoad() {
  CFileDialog dialog(TRUE, "bmp", nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kBitmapFilter, this);
  if (dialog.DoModal() != IDOK) return;

  // Pictures the watermark cannot be checked on (below 24 bits) are refused
  // here rather than reported intact after comparing nothing.
  CDibImage loaded;
  if (!loaded.LoadBmp(dialog.GetPathName()) || !CWatermark::SupportsBitCount(loaded.BitCount())) {
    ShowMessage(LoadResourceString(IDS_FormatNotSupported), "Error", MB_ICONERROR);
    return;
  }
  CopyPicture(*loaded.GetInfo(), loaded.GetBits(), loaded.GetBitsSize(), &m_source);
  // The processed picture belongs to the previous source.
  m_processed.Detach();
  m_watermark.FreeBits();
  InvalidateFrame(IDC_STC_SourceFrame);
  InvalidateFrame(IDC_STC_ProcessedFrame);
  ::EnableWindow(GetDlgItem(IDC_BTN_VERIFY), TRUE);
}

void CVerifierDlg::OnVerify() {
  if (!m_source.HasImage()) return;
  m_watermark.FreeBits();
  m_watermark.Attach(m_source.GetInfo()->header, m_source.GetBits());
  const CVerifierApp& app = VerifierApp();
  if (!m_watermark.Verify()) {
    ShowMessage(app.GetMessageText(1, IDS_InvalidImageSize), "Error", MB_ICONERROR);
    return;
  }
  CopyPicture(*m_source.GetInfo(), m_watermark.GetBits(), m_watermark.GetBitsSize(), &m_processed);
  InvalidateFrame(IDC_STC_ProcessedFrame);
  ::UpdateWindow(m_hWnd);
  if (m_watermark.IsTampered()) ShowMessage(app.GetMessageText(2, IDS_VerifyError), "Warning", MB_ICONWARNING);
}

void CVerifierDlg::OnSave() {
  if (!m_processed.HasImage()) {
    ShowMessage(VerifierApp().GetMessageText(0, IDS_NoImageSaved), "Error", MB_ICONERROR);
    return;
  }
  CFileDialog dialog(FALSE, "bmp", nullptr, OFN_HIDEREADONLY, kBitmapFilter, this);
  if (dialog.DoModal() != IDOK) return;
  if (!m_processed.SaveBmp(dialog.GetPathName())) {
    ShowMessage("The file " + dialog.GetPathName() + " could not be written.", "Error", MB_ICONERROR);
  }
}

void CVerifierDlg::OnAbout() {
  CVerifierAboutDlg about;
  about.DoModal();
}

void CVerifierDlg::OnQuit() { EndDialog(IDOK); }

void CVerifierDlg::OnDestroy() {
  m_processed.Detach();
  Default();
}

LRESULT CVerifierDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

void CVerifierDlg::InvalidateFrame(int frameId) {
  RECT rect;
  HWND frame = GetDlgItem(frameId);
  ::GetWindowRect(frame, &rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  ::InvalidateRect(m_hWnd, &rect, TRUE);
}

void CVerifierDlg::DrawIntoFrame(HDC dc, const CDibImage& picture, int frameId) {
  if (!picture.HasImage()) return;
  RECT dest;
  HWND frame = GetDlgItem(frameId);
  ::GetClientRect(frame, &dest);
  ::MapWindowPoints(frame, m_hWnd, reinterpret_cast<POINT*>(&dest), 2);
  ::InflateRect(&dest, -2, -2);
  const RECT source = {0, 0, picture.Width(), picture.Height()};
  picture.Draw(dc, source, dest, SRCCOPY);
}

void CVerifierDlg::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  if (::IsIconic(m_hWnd)) {
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc, x, y, m_hIcon);
  } else {
    DrawIntoFrame(dc, m_source, IDC_STC_SourceFrame);
    DrawIntoFrame(dc, m_processed, IDC_STC_ProcessedFrame);
  }
  ::EndPaint(m_hWnd, &paint);
}
