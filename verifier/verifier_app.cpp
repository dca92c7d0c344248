/*
 * Runs the program as one modal dialog: it sets the profile's registry key, loads the language
 * texts, shows the dialog and releases the texts on exit. The dialogs fetch their wording through
 * the application object, which falls back to a string resource or a text given by the caller.
 */
#include "verifier/verifier_app.h"

#include <vector>

#include "verifier/verifier_dlg.h"

namespace verifier {

namespace {

CVerifierApp theApp;

const char kBrandingFile[] = "zt4w.ini";
const char kDefaultCompanyKey[] = "TKR";

}  // namespace

CVerifierApp& VerifierApp() { return theApp; }

std::string LoadResourceString(UINT id) {
  // The zeroed buffer makes an unknown id come back as an empty string; longer texts are cut at
  // 511 characters.
  char buffer[512] = {};
  ::LoadStringA(::GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
  return buffer;
}

CVerifierApp::CVerifierApp() : framework::CWinApp("Glemto") {}

BOOL CVerifierApp::InitInstance() {
  // The branding file names the registry key of the class-library profile.
  const std::string branding = GetProgramFolder() + "\\" + kBrandingFile;
  char company[256] = {};
  ::GetPrivateProfileStringA("OEM", "CompanyKey", kDefaultCompanyKey, company, sizeof company, branding.c_str());
  SetRegistryKey(company);

  // Must come before the dialog, which asks for its texts while it initialises.
  strings_.Load(GetProgramFolder());

  CVerifierDlg dialog;
  mainWnd_ = &dialog;
  dialog.DoModal();
  // The dialog is a local object, so the pointer must not outlive this function.
  mainWnd_ = nullptr;
  return FALSE;
}

int CVerifierApp::ExitInstance() {
  strings_.Free();
  return framework::CWinApp::ExitInstance();
}

std::string CVerifierApp::GetMessageText(int index, UINT resourceId) const {
  const std::string& text = strings_.Message(index);
  return text.empty() ? LoadResourceString(resourceId) : text;
}

std::string CVerifierApp::GetDialogText(const std::string& section, const std::string& key,
                                        const std::string& fallback) const {
  const std::string text = strings_.DialogText(section, key);
  return text.empty() ? fallback : text;
}

}  // namespace verifier
