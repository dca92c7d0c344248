// The key store through Ostrel.dll's exports, on a real "cryption.ini" beside
// the program and the user's real data-protection service.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codec/keydialog/testing/ostrel_under_test.h"

namespace keydialog {
namespace {

// Fixture that loads the library anew for each test and works on the cryption.ini beside the test
// program. That path is the same for all tests here, so the file is deleted before and after each
// one; a leftover pair would otherwise turn up in Stock on the next save.
class KeyStoreWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ostrel_.Loaded());
    ::DeleteFileA(path_.c_str());
  }
  void TearDown() override { ::DeleteFileA(path_.c_str()); }

  std::string FileText() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Value(const char* section, const std::string& key) const {
    // Large enough for a protected value, which is longer than 255 characters, to come back whole;
    // a missing key gives an empty string.
    std::vector<char> buffer(65536);
    ::GetPrivateProfileStringA(section, key.c_str(), "", buffer.data(), static_cast<DWORD>(buffer.size()),
                               path_.c_str());
    return buffer.data();
  }
  std::vector<std::string> Keys(const char* section) const {
    std::vector<char> buffer(65536);
    // A null key name makes the call return the names of the section's keys, each ended by a null
    // character, with one more null after the last.
    const DWORD n = ::GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                               path_.c_str());
    std::vector<std::string> keys;
    // For keys 5 and -5 the buffer holds 5, null, -5, null, null: pos goes 0, 2, 5 and stops at
    // the empty name.
    for (DWORD pos = 0; pos < n && buffer[pos];) {
      keys.emplace_back(&buffer[pos]);
      pos += static_cast<DWORD>(keys.back().size()) + 1;
    }
    return keys;
  }
  // The clear pair behind a stored protected value, "" when it does not unprotect.
  static std::string Reveal(const std::string& stored) {
    const std::string marker = "protected:";
    if (stored.compare(0, marker.size(), marker) != 0) return "";
    std::vector<BYTE> blob;
    // Two hex digits make one byte, starting at index 10 behind the marker; an odd last digit is
    // ignored.
    for (std::size_t i = marker.size(); i + 1 < stored.size(); i += 2) {
      blob.push_back(static_cast<BYTE>(std::stoi(stored.substr(i, 2), nullptr, 16)));
    }
    DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
    DATA_BLOB out{0, nullptr};
    // On success the system allocates out.pbData, so the bytes are copied out and the block is
    // released with LocalFree.
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) return "";
    std::string clear(reinterpret_cast<char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return clear;
  }

  OstrelUnderTest ostrel_{FAKE_DISPATCHER_DLL};
  const std::string path_ = TestProgramFolder() + "\\cryption.ini";
};

TEST_F(KeyStoreWin32Test, SavedPairIsNotReadableInTheClear) {
  ASSERT_EQ(ostrel_.saveKeys(5, 123456, -789), 1);

  const std::string text = FileText();
  EXPECT_NE(text.find("[Encryption]"), std::string::npos) << text;
  EXPECT_EQ(text.find("123456"), std::string::npos) << text;
  EXPECT_EQ(text.find("-789"), std::string::npos) << text;
  // Nothing was stored under 5 before, so there is no earlier pair to archive.
  EXPECT_EQ(text.find("[Stock]"), std::string::npos) << text;

  const std::string stored = Value("Encryption", "5");
  EXPECT_EQ(Reveal(stored), "123456,-789");
  // Longer than the 256-byte buffer the value once was read through.
  EXPECT_GT(stored.size(), 255u);

  int word1 = 0;
  // Word 2 is the return value, and word 1 comes back through the pointer.
  EXPECT_EQ(ostrel_.getKeys(5, &word1), -789);
  EXPECT_EQ(word1, 123456);
}

TEST_F(KeyStoreWin32Test, SavesInOneSecondArchiveEveryEarlierPair) {
  // Stores 1,10 then 2,20 then 3,30 under one id. The second and third save each push the pair
  // they replace into Stock, so two entries are expected, and saves within one second must still
  // get distinct keys.
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(ostrel_.saveKeys(-5, i, 10 * i), 1);

  const std::vector<std::string> stock = Keys("Stock");
  ASSERT_EQ(stock.size(), 2u) << FileText();
  std::vector<std::string> archived;
  for (const std::string& key : stock) {
    EXPECT_NE(key.find("_-05"), std::string::npos) << key;
    archived.push_back(Reveal(Value("Stock", key)));
  }
  EXPECT_EQ(archived, (std::vector<std::string>{"1,10", "2,20"}));

  int word1 = 0;
  EXPECT_EQ(ostrel_.getKeys(-5, &word1), 30);
  EXPECT_EQ(word1, 3);
}

TEST_F(KeyStoreWin32Test, ClearPairOfAnEarlierVersionIsReadAndProtectedWhenArchived) {
  ASSERT_TRUE(::WritePrivateProfileStringA("Encryption", "9", "11,22", path_.c_str()));
  int word1 = 0;
  EXPECT_EQ(ostrel_.getKeys(9, &word1), 22);
  EXPECT_EQ(word1, 11);

  ASSERT_EQ(ostrel_.saveKeys(9, 33, 44), 1);
  EXPECT_EQ(FileText().find("11,22"), std::string::npos) << FileText();
  const std::vector<std::string> stock = Keys("Stock");
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_EQ(Reveal(Value("Stock", stock[0])), "11,22");
}

TEST_F(KeyStoreWin32Test, PairThatDoesNotUnprotectReadsAsMissing) {
  // 400 hex digits decode to 200 bytes of 0xAA: valid hex, but not a blob the service can
  // unprotect.
  const std::string forged = "protected:" + std::string(400, 'a');
  ASSERT_TRUE(::WritePrivateProfileStringA("Encryption", "3", forged.c_str(), path_.c_str()));
  int word1 = 777;
  EXPECT_EQ(ostrel_.getKeys(3, &word1), 0);
  // A returned 0 alone could be a real word 2; the untouched 777 shows that no pair was delivered.
  EXPECT_EQ(word1, 777);
  EXPECT_EQ(ostrel_.getKeys(4, &word1), 0);  // no such key, no file section either
  EXPECT_EQ(word1, 777);
}

}  // namespace
}  // namespace keydialog
