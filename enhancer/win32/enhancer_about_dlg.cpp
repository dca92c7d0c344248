/*
 * Fills an About box from a form that lists control ids, language keys and files, so one dialog
 * class serves two templates. The static functions of AboutDlgForm build the forms; OnInitDialog
 * then puts language texts over the template's own and writes version numbers read from the files.
 */
#include "enhancer/win32/enhancer_about_dlg.h"

#include <cstdio>

#include "enhancer/win32/enhancer_dialogs_resource.h"
#include "enhancer/win32/file_version.h"
#include "enhancer/win32/lang_table_win32.h"
#include "framework/module_info.h"

namespace enhancer {

namespace {

constexpr const char* kSection = "AboutDlg";

// "%d.%d" with the two numbers, only when the text holds exactly those two
// conversions; any other text from a language file is shown as it stands.
std::string FormatProductLine(const std::string& format, int major, int minor) {
  // The text is never used as a printf format, so a faulty language file cannot make it read
  // missing arguments. "Version %d.%d" with 3 and 2 gives "Version 3.2"; "100% %d.%d" has three
  // percent signs and comes back unchanged.
  const size_t first = format.find("%d");
  const size_t second = first == std::string::npos ? first : format.find("%d", first + 2);
  size_t percents = 0;
  for (char c : format) percents += c == '%';
  if (second == std::string::npos || percents != 2) return format;
  return format.substr(0, first) + std::to_string(major) + format.substr(first + 2, second - first - 2) +
         std::to_string(minor) + format.substr(second + 2);
}

}  // namespace

AboutDlgForm AboutDlgForm::Enhancer() {
  AboutDlgForm f;
  f.templateId = IDD_ENHANCER_ABOUTBOX;
  f.makerId = IDC_ABOUT_MAKER;
  f.groupId = IDC_ABOUT_GROUP;
  f.productId = IDC_ABOUT_PRODUCT;
  f.captionKey = "IDD_ABOUTBOX";
  f.productKey = "IDC_LBL_PRODUCTNAME";
  f.versions = {{IDC_ABOUT_VERSION_SELF, ""},
                {IDC_ABOUT_VERSION_PLUGIN, "Pimora.dll"},
                {IDC_ABOUT_VERSION_STABILIZER, "Brolvin.exe"}};
  return f;
}

AboutDlgForm AboutDlgForm::Stabilizer(unsigned templateId) {
  AboutDlgForm f;
  f.templateId = templateId;
  f.makerId = IDC_TAMSEL_ABOUT_MAKER;
  f.groupId = IDC_TAMSEL_ABOUT_GROUP;
  f.productId = IDC_TAMSEL_ABOUT_PRODUCT;
  f.captionKey = "IDD_TAMSEL_ABOUTBOX";
  f.productKey = "IDC_LBL_TAMSEL_PRODUCTNAME";
  f.versions = {{IDC_TAMSEL_ABOUT_VERSION, ""}};
  return f;
}

CEnhancerAboutDlg::CEnhancerAboutDlg(const AboutDlgForm& form, CLangTable& lang, bool oemIdentity, std::string folder,
                                     framework::CWnd* parent)
    : framework::CDialog(form.templateId, parent),
      form_(form),
      lang_(lang),
      oemIdentity_(oemIdentity),
      folder_(folder.empty() ? RunningProgramFolder() : std::move(folder)) {}

BOOL CEnhancerAboutDlg::OnInitDialog() {
  if (oemIdentity_) SetDlgItemText(form_.makerId, "");
  auto fromLanguage = [&](int id, const char* key) {
    const std::string text = lang_.GetText(kSection, key);
    // An empty text leaves what the template says.
    if (text.empty()) return;
    // Id 0 stands for the dialog's caption, not a control.
    if (id == 0) {
      SetWindowText(text);
    } else {
      SetDlgItemText(id, text);
    }
  };
  fromLanguage(0, form_.captionKey);
  fromLanguage(form_.groupId, "IDC_GRP_FILEINFO");
  fromLanguage(IDOK, "IDOK");

  const std::string self = framework::ModuleFileName(nullptr);
  VS_FIXEDFILEINFO own{};
  ReadFixedFileInfo(&own, self);
  std::string format = lang_.GetText(kSection, form_.productKey);
  // Without a language text the template's own line serves as the format, so it must be read
  // before the result replaces it.
  if (format.empty()) format = GetDlgItemText(form_.productId);
  // The high word is the major number and the low word the minor: 0x00030002 gives 3 and 2.
  SetDlgItemText(form_.productId,
                 FormatProductLine(format, int(own.dwFileVersionMS >> 16), int(own.dwFileVersionMS & 0xFFFF)));
  for (const auto& [id, file] : form_.versions) {
    // Zeroed anew for each line, so one file's numbers cannot show up under the next.
    VS_FIXEDFILEINFO info{};
    // The program's own path is already complete; other names are appended to folder_, which must
    // end in a backslash.
    ReadFixedFileInfo(&info, file.empty() ? self : folder_ + file);
    SetDlgItemText(id, VersionText(info));
  }
  return TRUE;
}

}  // namespace enhancer
