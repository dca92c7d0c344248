/*
 * Checks the in-memory INI document from text to lookups and back. Parsing, case-blind names,
 * fallbacks and number conversion are tested on literal text. Edits are then written out with
 * ToText and parsed again, and a last test goes through a real file in a scratch folder.
 */
#include "framework/ini_document.h"

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"

namespace framework {
namespace {

// The text mixes CRLF and LF line ends on purpose. Quotes around a value and blanks around an
// unquoted one are dropped, while blanks inside it stay.
TEST(IniDocument, ParsesSectionsKeysAndQuotedValues) {
  const IniDocument doc = IniDocument::Parse(
      "; comment\r\n[Main]\r\nName = \"Front door\"\r\nCount=7\r\n\r\n[other]\nkey=  spaced value  \n");
  EXPECT_EQ(doc.GetString("Main", "Name"), "Front door");
  EXPECT_EQ(doc.GetString("MAIN", "count"), "7");  // names ignore case
  EXPECT_EQ(doc.GetString("Other", "KEY"), "spaced value");
  EXPECT_EQ(doc.GetString("Main", "missing", "fallback"), "fallback");
  EXPECT_EQ(doc.GetString("Nope", "Name", "fallback"), "fallback");
  // Keys come back in file order and in the case they were written in, even though lookups ignore
  // case.
  EXPECT_EQ(doc.GetKeys("main"), (std::vector<std::string>{"Name", "Count"}));
}

TEST(IniDocument, FirstOfDuplicateKeysWinsAndKeysBeforeASectionAreIgnored) {
  const IniDocument doc = IniDocument::Parse("orphan=1\n[S]\nk=first\nK=second\n");
  EXPECT_EQ(doc.GetString("S", "k"), "first");
  EXPECT_EQ(doc.GetSections(), std::vector<std::string>{"S"});
}

TEST(IniDocument, GetIntFollowsTheProfileRules) {
  struct Case {
    const char* text;
    int expected;
  };
  // Leading blanks and a sign are accepted and reading stops at the first non-digit, so "12abc"
  // gives 12. Text without digits, or a number too large for int such as 99999999999, gives the
  // fallback.
  const Case cases[] = {
      {"42", 42},  {" 17", 17}, {"-5", -5}, {"+3", 3},           {"12abc", 12},
      {"abc", -1}, {"", -1},    {"-", -1},  {"99999999999", -1},
  };
  for (const Case& c : cases) {
    IniDocument doc;
    doc.WriteString("S", "v", c.text);
    EXPECT_EQ(doc.GetInt("S", "v", -1), c.expected) << "value '" << c.text << "'";
  }
}

TEST(IniDocument, EditsRoundTripThroughText) {
  IniDocument doc;
  ASSERT_TRUE(doc.WriteString("Encryption", "1", "abc"));
  ASSERT_TRUE(doc.WriteInt("Encryption", "2", 77));
  // The section name differs in case only, so this replaces the value instead of adding a second
  // section.
  ASSERT_TRUE(doc.WriteString("encryption", "1", "replaced"));
  ASSERT_TRUE(doc.DeleteKey("Encryption", "2"));
  // Deleting a key that does not exist counts as success.
  ASSERT_TRUE(doc.DeleteKey("Encryption", "not there"));
  EXPECT_FALSE(doc.WriteString("S", "k", "two\nlines"));  // would corrupt the file
  const IniDocument back = IniDocument::Parse(doc.ToText());
  EXPECT_EQ(back.GetString("Encryption", "1"), "replaced");
  EXPECT_EQ(back.GetKeys("Encryption"), std::vector<std::string>{"1"});
}

TEST(IniDocument, FilesSaveAndLoad) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("saved.ini");
  IniDocument doc;
  doc.WriteString("A", "b", "c");
  ASSERT_TRUE(doc.SaveFile(path));
  IniDocument loaded;
  ASSERT_TRUE(loaded.LoadFile(path));
  EXPECT_EQ(loaded.GetString("A", "b"), "c");
  // A failed load also drops what the object held before: section A is gone afterwards.
  EXPECT_FALSE(loaded.LoadFile(path + ".missing"));
  EXPECT_TRUE(loaded.GetSections().empty());
}

}  // namespace
}  // namespace framework
