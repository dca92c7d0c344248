/*
 * Tests saving, archiving and reading key pairs against an in-memory ini document, a fake
 * protector and a clock the test sets by hand. Most tests save through the store, then look at the
 * raw ini text and unprotect it separately, so the stored form is checked as well as the value
 * read back. A parameterised fixture feeds prepared values straight into the document to test
 * reading alone.
 */
#include "codec/keydialog/key_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "codec/keydialog/key_pair_value.h"
#include "codec/keydialog/testing/fake_data_protector.h"
#include "framework/ini_document.h"

namespace keydialog {
namespace {

class KeyStoreTest : public ::testing::Test {
 protected:
  // The lambda reads now_ at each call, so a test moves the clock by changing that member.
  KeyStoreTest() : store_(ini_, protector_, [this] { return now_; }) {}

  // The clear pair behind a stored value, or "" when it does not unprotect.
  std::string Reveal(const std::string& stored) {
    std::vector<uint8_t> blob;
    std::string clear;
    if (!DecodeProtectedValue(stored, blob) || !protector_.Unprotect(blob, clear)) return "";
    return clear;
  }
  std::string Stored(const char* section, const std::string& key) { return ini_.GetString(section, key); }

  framework::IniDocument ini_;
  FakeDataProtector protector_;
  storage::SystemTime now_ = storage::MakeSystemTime(2026, 3, 7, 9, 5, 4);
  // Declared last because it keeps references to ini_ and protector_, which must be built before
  // it and destroyed after it.
  KeyStore store_;
};

TEST_F(KeyStoreTest, SavedPairIsProtectedAndReadBack) {
  EXPECT_EQ(store_.SaveKeys(5, 123456, -789), 1);

  const std::string stored = Stored("Encryption", "5");
  EXPECT_TRUE(IsProtectedValue(stored)) << stored;
  // The clear digits must not show up in the stored text.
  EXPECT_EQ(stored.find("123456"), std::string::npos);
  EXPECT_EQ(Reveal(stored), "123456,-789");
  EXPECT_TRUE(ini_.GetKeys("Stock").empty());  // a first save archives nothing

  int word1 = 0;
  EXPECT_EQ(store_.GetKeys(5, &word1), -789);
  EXPECT_EQ(word1, 123456);
}

// The archived text must equal the old one character for character. Protecting it a second time
// would wrap the marker text itself and give a different value.
TEST_F(KeyStoreTest, SecondSaveArchivesThePresentValueAsItStood) {
  store_.SaveKeys(5, 1, 2);
  const std::string first = Stored("Encryption", "5");
  store_.SaveKeys(5, 3, 4);

  EXPECT_EQ(ini_.GetKeys("Stock"), std::vector<std::string>{"2026/03/07_090504_005"});
  EXPECT_EQ(Stored("Stock", "2026/03/07_090504_005"), first);
  int word1 = 0;
  EXPECT_EQ(store_.GetKeys(5, &word1), 4);
  EXPECT_EQ(word1, 3);
}

// Four saves leave three archived pairs, since the first finds nothing to archive. The clock
// stands still, so the second and third archive keys need the suffixes -2 and -3.
TEST_F(KeyStoreTest, SavesInOneSecondKeepEveryArchivedPair) {
  for (int i = 1; i <= 4; ++i) store_.SaveKeys(5, i, 10 * i);

  const std::vector<std::string> expectedKeys = {"2026/03/07_090504_005", "2026/03/07_090504_005-2",
                                                 "2026/03/07_090504_005-3"};
  ASSERT_EQ(ini_.GetKeys("Stock"), expectedKeys);
  EXPECT_EQ(Reveal(Stored("Stock", expectedKeys[0])), "1,10");
  EXPECT_EQ(Reveal(Stored("Stock", expectedKeys[1])), "2,20");
  EXPECT_EQ(Reveal(Stored("Stock", expectedKeys[2])), "3,30");

  // A new second starts without a suffix again.
  now_.wSecond = 5;
  // The fifth save archives the fourth pair, hence 4,40 under the new second.
  store_.SaveKeys(5, 5, 50);
  EXPECT_EQ(Reveal(Stored("Stock", "2026/03/07_090505_005")), "4,40");
}

// A clear value is read as it stands. The next save protects it on its way into the archive, so
// 11,22 no longer lies there in clear.
TEST_F(KeyStoreTest, ClearValueOfAnEarlierVersionIsReadThenProtectedOnSave) {
  ini_.WriteString("Encryption", "9", "11,22");
  int word1 = 0;
  EXPECT_EQ(store_.GetKeys(9, &word1), 22);
  EXPECT_EQ(word1, 11);

  store_.SaveKeys(9, 33, 44);
  const std::string archived = Stored("Stock", "2026/03/07_090504_009");
  EXPECT_TRUE(IsProtectedValue(archived)) << archived;
  EXPECT_EQ(Reveal(archived), "11,22");
  EXPECT_EQ(Reveal(Stored("Encryption", "9")), "33,44");
}

struct StoredValueCase {
  const char* name;
  std::string stored;  // "" leaves the key out
  int result;
  int word1;  // after the call; 777 = untouched
};

// Joins the store fixture with a parameter, so each case starts from an empty document.
class KeyStoreReadTest : public KeyStoreTest, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(KeyStoreReadTest, ReadsStoredValue) {
  if (!GetParam().stored.empty()) ini_.WriteString("Encryption", "1", GetParam().stored);
  // No case stores 777, so finding it afterwards proves that GetKeys did not write *word1.
  int word1 = 777;
  EXPECT_EQ(store_.GetKeys(1, &word1), GetParam().result);
  EXPECT_EQ(word1, GetParam().word1);
}

// Builds stored values for the table, outside any fixture. A separate protector will do, because
// the fake's blobs depend only on the secret and can be opened by any instance.
std::string ProtectedFake(const std::string& clear) {
  FakeDataProtector protector;
  std::vector<uint8_t> blob;
  protector.Protect(clear, blob);
  return EncodeProtectedValue(blob);
}

// The failing cases stop at different steps. "12,34" after the marker has five characters, an odd
// count, so decoding fails; "1234" decodes to two bytes, fewer than the three the fake needs;
// 0102030405 is long enough but lacks the fake's tag.
INSTANTIATE_TEST_SUITE_P(Values, KeyStoreReadTest,
                         ::testing::Values(StoredValueCase{"missing", "", 0, 777},
                                           StoredValueCase{"clear_pair", "-5,6", 6, -5},
                                           StoredValueCase{"clear_single_number", "7", 0, 7},
                                           StoredValueCase{"protected_pair", ProtectedFake("8,-9"), -9, 8},
                                           StoredValueCase{"protected_single_number", ProtectedFake("8"), 0, 8},
                                           // Values that do not unprotect read as missing, never as numbers.
                                           StoredValueCase{"foreign_blob", "protected:0102030405", 0, 777},
                                           StoredValueCase{"damaged_hex", "protected:12,34", 0, 777},
                                           StoredValueCase{"marker_only", "protected:", 0, 777},
                                           StoredValueCase{"digits_after_marker", "protected:1234", 0, 777}),
                         [](const ::testing::TestParamInfo<StoredValueCase>& info) { return info.param.name; });

TEST_F(KeyStoreTest, IdentifiersOfAnyValueKeepTheirFullDecimalText) {
  for (int id : {INT_MIN, -5, 0, 42, INT_MAX}) {
    ASSERT_EQ(store_.SaveKeys(id, id, ~id), 1);
    EXPECT_FALSE(Stored("Encryption", std::to_string(id)).empty()) << id;
  }
  // Reading starts only after all the saves, so two identifiers sharing one key would show up as a
  // wrong pair.
  for (int id : {INT_MIN, -5, 0, 42, INT_MAX}) {
    int word1 = 0;
    EXPECT_EQ(store_.GetKeys(id, &word1), ~id);
    EXPECT_EQ(word1, id);
  }
  store_.SaveKeys(-5, 0, 0);
  // The sign counts towards the three places of %03d: -5 becomes -05 in the archive key, while the
  // key in "Encryption" stays -5.
  EXPECT_FALSE(Stored("Stock", "2026/03/07_090504_-05").empty());
}

// With failProtect set, SaveKeys gives up while protecting the new pair, before it writes
// anything. Both the protected and the clear pair must therefore stay as they were, with nothing
// archived.
TEST_F(KeyStoreTest, ProtectionFailureStoresNothingAndReportsIt) {
  store_.SaveKeys(5, 1, 2);
  const std::string before = Stored("Encryption", "5");
  ini_.WriteString("Encryption", "6", "3,4");  // clear: archiving it needs protection

  protector_.failProtect = true;
  EXPECT_EQ(store_.SaveKeys(5, 7, 8), 0);
  EXPECT_EQ(store_.SaveKeys(6, 7, 8), 0);
  EXPECT_EQ(Stored("Encryption", "5"), before);
  EXPECT_EQ(Stored("Encryption", "6"), "3,4");
  EXPECT_TRUE(ini_.GetKeys("Stock").empty());
}

}  // namespace
}  // namespace keydialog
