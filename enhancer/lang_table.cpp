/*
 * Maps a language id to a short code, builds the path of that language's file from it, and looks
 * texts up there, with a string resource as the second source. Every lookup passes through
 * EnsureSelected, so the first one picks the file if no caller has chosen it. The mutex guards the
 * chosen id and path; texts are read through the host after it is released, using a copy of the
 * path.
 */
#include "enhancer/lang_table.h"

#include <cstring>

namespace enhancer {

namespace {

struct LanguageRow {
  uint16_t primary;
  uint16_t full;
  const char* code;
};

// Each language answers to its primary id alone and to one full id.
constexpr LanguageRow kLanguages[] = {
    {1, 1025, "ara"},  {4, 1028, "tc"},    {5, 1029, "cz"},   {6, 1030, "dan"}, {7, 1031, "ger"},  {8, 1032, "gr"},
    {10, 1034, "spa"}, {12, 1036, "fra"},  {13, 1037, "heb"}, {14, 1038, "hu"}, {16, 1040, "ita"}, {17, 1041, "jap"},
    {19, 1043, "dut"}, {21, 1045, "po"},   {22, 2070, "por"}, {24, 1048, "ro"}, {25, 1049, "rus"}, {27, 1051, "slo"},
    {29, 1053, "swe"}, {30, 1054, "thai"}, {31, 1055, "tur"}, {0, 2052, "sc"},
};

}  // namespace

// Id 0 skips the search because the "sc" row has 0 as its primary id and would match it. For
// example, 22 and 2070 both give "por", while 1046 matches no row and gives "en".
const char* LanguageCode(uint16_t languageId) {
  if (languageId != 0) {
    for (const LanguageRow& row : kLanguages)
      if (languageId == row.full || languageId == row.primary) return row.code;
  }
  return "en";
}

std::string LanguageFilePath(const std::string& folder, uint16_t languageId) {
  return folder + "QN\\QN_" + LanguageCode(languageId) + ".bin";
}

CLangTable::CLangTable(std::unique_ptr<LangTableHost> host) : host_(std::move(host)) {}

void CLangTable::SelectLanguageFile(uint16_t languageId) {
  std::lock_guard<std::mutex> guard(lock_);
  if (languageId == 0) languageId = host_->UserDefaultLanguageId();
  languageId_ = languageId;
  path_ = LanguageFilePath(host_->ProgramFolder(), languageId);
  selected_ = true;
}

void CLangTable::EnsureSelected() {
  {
    // The inner scope releases the mutex before SelectLanguageFile locks it again; std::mutex is
    // not recursive.
    std::lock_guard<std::mutex> guard(lock_);
    if (selected_) return;
  }
  SelectLanguageFile(0);
}

uint16_t CLangTable::LanguageId() {
  EnsureSelected();
  std::lock_guard<std::mutex> guard(lock_);
  return languageId_;
}

std::string CLangTable::FilePath() {
  EnsureSelected();
  std::lock_guard<std::mutex> guard(lock_);
  return path_;
}

std::string CLangTable::GetText(const char* section, const char* key, unsigned resourceId) {
  const std::string path = FilePath();
  std::string text;
  if (section != nullptr && key != nullptr) text = host_->ReadProfileString(path, section, key);
  if (text.empty() && resourceId != 0) text = host_->LoadResourceString(resourceId);
  return text;
}

const char* CLangTable::GetText(const char* section, const char* key, unsigned resourceId, char* buffer, size_t size) {
  thread_local char threadBuffer[kLangTextSize];
  if (buffer == nullptr || size == 0) {
    buffer = threadBuffer;
    size = sizeof threadBuffer;
  }
  const std::string text = GetText(section, key, resourceId);
  // One byte stays free for the terminator: "Hello" with size 4 is cut to "Hel".
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

}  // namespace enhancer
