// The language table: which file a language id chooses (the whole id, never
// its primary part alone), fallback to string resources, and lookups from
// several threads at once.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "enhancer/lang_table.h"
#include "framework/ini_document.h"

namespace enhancer {
namespace {

// Answers from memory in place of Windows: a file exists only if its full path is a key of the
// map, compared character by character.
class FakeHost : public LangTableHost {
 public:
  FakeHost(uint16_t userLanguage, std::map<std::string, std::string> files)
      : userLanguage_(userLanguage), files_(std::move(files)) {}
  uint16_t UserDefaultLanguageId() const override { return userLanguage_; }
  std::string ProgramFolder() const override { return "C:\\Suite\\Lantrive\\"; }
  // An absent file reads as an empty string, just like an absent key. The text is parsed anew on
  // each call, so lookups from several threads share no changing state here.
  std::string ReadProfileString(const std::string& path, const char* section, const char* key) const override {
    auto file = files_.find(path);
    if (file == files_.end()) return {};
    return framework::IniDocument::Parse(file->second).GetString(section, key);
  }
  // Ids other than these two give an empty string, 0 included.
  std::string LoadResourceString(unsigned id) const override {
    if (id == 7002) return "%s is not found!";
    if (id == 7006) return "Create AVI file failed!";
    return {};
  }

 private:
  uint16_t userLanguage_;
  std::map<std::string, std::string> files_;
};

TEST(LangTable, WholeIdChoosesTheFile) {
  // An id holds the primary language in its low 10 bits and the sublanguage above them: 1031 is 1
  // * 1024 + 7, 3079 is 3 * 1024 + 7. Both are German by primary part, yet only the first chooses
  // "ger". Ids without an entry, such as 0 and 0xFFFF, end at "en".
  struct Case {
    uint16_t id;
    const char* code;
  } cases[] = {
      {1031, "ger"}, {7, "ger"},    {3079, "en"},   {2055, "en"},  // German: Germany, primary; Austria, Switzerland
      {2052, "sc"},  {1028, "tc"},  {4, "tc"},      {3076, "en"},  // Chinese: PRC, Taiwan, primary, Hong Kong
      {1033, "en"},  {9, "en"},     {2070, "por"},  {1046, "en"},  // English; Portuguese (Portugal, Brazil)
      {22, "por"},   {1025, "ara"}, {1054, "thai"}, {31, "tur"},    {1055, "tur"},
      {1036, "fra"}, {3084, "en"},  {0, "en"},      {0xFFFF, "en"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(LanguageCode(c.id), c.code) << c.id;
    // The folder is joined as it stands, so it must end in a backslash: 1031 gives
    // D:\Q\QN\QN_ger.bin.
    EXPECT_EQ(LanguageFilePath("D:\\Q\\", c.id), std::string("D:\\Q\\QN\\QN_") + c.code + ".bin") << c.id;
  }
}

TEST(LangTable, UserDefaultLanguageChosenOnFirstUse) {
  CLangTable table(std::make_unique<FakeHost>(3079, std::map<std::string, std::string>{}));
  // The id stays 3079 although its file is the English one: the fallback changes the file name,
  // not the id.
  EXPECT_EQ(table.LanguageId(), 3079);
  EXPECT_EQ(table.FilePath(), "C:\\Suite\\Lantrive\\QN\\QN_en.bin");
  table.SelectLanguageFile(1031);
  EXPECT_EQ(table.FilePath(), "C:\\Suite\\Lantrive\\QN\\QN_ger.bin");
}

TEST(LangTable, MissingOrEmptyKeysKeepTheResourceText) {
  const std::string german =
      "[Message]\n"
      "IDS_MSG_FILENOTFOUND=\"%s wurde nicht gefunden!\"\n"
      "IDS_MSG_CREATEAVIFAILED=\"\"\n"
      "[SaveAVIDlg]\n"
      "IDC_LBL_SAVEAVI=\"AVI-Datei wird gespeichert...\"\n";
  // This key must equal the path built from ProgramFolder() and id 1031, or every lookup would
  // fall back to the resources.
  CLangTable table(std::make_unique<FakeHost>(
      1031, std::map<std::string, std::string>{{"C:\\Suite\\Lantrive\\QN\\QN_ger.bin", german}}));
  struct Case {
    const char* section;
    const char* key;
    unsigned resource;
    const char* want;
  } cases[] = {
      {"Message", "IDS_MSG_FILENOTFOUND", 7002, "%s wurde nicht gefunden!"},
      {"Message", "IDS_MSG_CREATEAVIFAILED", 7006, "Create AVI file failed!"},  // empty in the file
      {"Message", "IDS_MSG_NOSUCHKEY", 7006, "Create AVI file failed!"},
      {"NoSection", "IDC_LBL_SAVEAVI", 7002, "%s is not found!"},
      {"SaveAVIDlg", "IDC_LBL_SAVEAVI", 0, "AVI-Datei wird gespeichert..."},
      {"SaveAVIDlg", "IDCANCEL", 0, ""},  // no resource to fall back to
  };
  for (const Case& c : cases) EXPECT_EQ(table.GetText(c.section, c.key, c.resource), c.want) << c.key;

  // The buffer forms: a caller's buffer is cut to its size; without one the
  // thread's own buffer serves, and a second lookup overwrites the first.
  char small[6];
  // Six bytes hold five characters and the terminating zero.
  EXPECT_STREQ(table.GetText("Message", "IDS_MSG_FILENOTFOUND", 7002, small, sizeof small), "%s wu");
  const char* first = table.GetText("Message", "IDS_MSG_FILENOTFOUND", 7002, nullptr, 0);
  const char* second = table.GetText("Message", "IDS_MSG_CREATEAVIFAILED", 7006, nullptr, 0);
  // Compares addresses, not characters: both calls returned the same buffer, so a caller must copy
  // a text it wants to keep.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "Create AVI file failed!");
}

TEST(LangTable, LookupsFromSeveralThreadsKeepTheirOwnTexts) {
  const std::string english =
      "[A]\nK=\"text of section A, long enough to be torn if the buffer were shared\"\n"
      "[B]\nK=\"B\"\n";
  CLangTable table(std::make_unique<FakeHost>(
      0, std::map<std::string, std::string>{{"C:\\Suite\\Lantrive\\QN\\QN_en.bin", english}}));
  std::vector<std::thread> threads;
  // One counter per thread, sized before any thread starts, so the increments need no lock.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      const char* section = t % 2 ? "B" : "A";
      const std::string want = table.GetText(section, "K");
      for (int i = 0; i < 3000; ++i) {
        const char* got = table.GetText(section, "K", 0, nullptr, 0);
        // Compares the characters, before this thread's next lookup reuses the buffer.
        if (want != got) ++wrong[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << t;
}

}  // namespace
}  // namespace enhancer
