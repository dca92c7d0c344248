#include "verifier/verifier_app.h"

#include <vector>

#include "verifier/verifier_dlg.h"

namespace {

CVerifierApp theApp;

const char kBrandingFile[] = "zt4w.ini";
const char kDefaultCompanyKey[] = "TKR";

}  // namespace

CVerifierApp& VerifierApp() { return theApp; }

std::string LoadResourceString(UINT id) {
  char buffer[512] = {};
  ::LoadStringA(::GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return buffer;
}

CVerifierApp::CVerifierApp() : CWinApp("Glemto") {}

BOOL CVerifierApp::InitInstance() {
  // The branding file names the registry key of the class-library profile.
  const std::string branding = GetProgramFolder() + "\\" + kBrandingFile;
  char company[256] = {};
  ::GetPrivateProfileStringA("OEM", "CompanyKey", kDefaultCompanyKey, company, sizeof company, branding.c_str());
  SetRegistryKey(company);

  m_strings.Load(GetProgramFolder());

  CVerifierDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}

int CVerifierApp::ExitInstance() {
  m_strings.Free();
  return CWinApp::ExitInstance();
}

std::string CVerifierApp::GetMessageText(int index, UINT resourceId) const {
  const std::string& text = m_strings.Message(index);
  return text.empty() ? LoadResourceString(resourceId) : text;
}

std::string CVerifierApp::GetDialogText(const std::string& section, const std::string& key,
                                        const std::string& fallback) const {
  const std::string text = m_strings.DialogText(section, key);
  return text.empty() ? fallback : text;
}
