#pragma once
// Glemto: checks the block watermark of a saved BMP picture.
#include "framework/win_app.h"
#include "verifier/verifier_strings.h"

namespace verifier {

class CVerifierApp : public framework::CWinApp {
 public:
  CVerifierApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Message 0..2 from the language file, or the string resource when absent or empty.
  std::string GetMessageText(int index, UINT resourceId) const;
  // The language file's text, or `fallback` when it is empty.
  std::string GetDialogText(const std::string& section, const std::string& key, const std::string& fallback) const;

  const CVerifierStrings& Strings() const { return strings_; }

 private:
  CVerifierStrings strings_;
};

CVerifierApp& VerifierApp();
std::string LoadResourceString(UINT id);

}  // namespace verifier
