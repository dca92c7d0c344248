#include "codec/keydialog/crypt_text_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"

namespace keydialog {
namespace {

struct ReaderCase {
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  const char* defaultText;
  std::size_t capacity;
  std::string expected;
};

std::string Lookup(const ReaderCase& c) {
  const base::testing::ScratchDir scratch;
  const std::string path = scratch.Path("language.bin");
  EXPECT_TRUE(base::testing::WriteFileBytes(path, c.file));
  std::string buffer(c.capacity, '\0');
  std::strncpy(&buffer[0], c.defaultText, c.capacity - 1);
  LookupCryptTextInFile(path.c_str(), c.section, c.key, &buffer[0], c.capacity);
  return std::string(buffer.c_str());
}

class CryptTextReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(CryptTextReaderTest, ReadsText) { EXPECT_EQ(Lookup(GetParam()), GetParam().expected); }

const std::string kLongValue(200, 'v');
// A line longer than one 254-character piece: its rest is read as a line of
// its own, here one that begins with '[' and so ends the section.
const std::string kSplitLine = "; " + std::string(252, '-') + "[rest of a long line]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CryptTextReaderTest,
    ::testing::Values(
        ReaderCase{"case_insensitive_names", "[idd_cryption_dialog]\nidok=\"Apply\"\n", "IDD_CRYPTION_DIALOG", "IDOK",
                   "OK", 256, "Apply"},
        ReaderCase{"crlf_lines", "[S]\r\nIDOK=\"Apply\"\r\n", "S", "IDOK", "OK", 256, "Apply"},
        ReaderCase{"anything_after_section_name", "[S] ; comment\nIDOK=\"Apply\"\n", "S", "IDOK", "OK", 256, "Apply"},
        // The key is a bare prefix: IDOKAY matches IDOK (the common reader wants "IDOK=").
        ReaderCase{"key_is_bare_prefix", "[S]\nIDOKAY=\"Yes\"\nIDOK=\"Apply\"\n", "S", "IDOK", "OK", 256, "Yes"},
        ReaderCase{"first_to_last_quote", "[S]\nIDOK=\"A\"B\"\n", "S", "IDOK", "OK", 256, "A\"B"},
        ReaderCase{"line_with_one_quote_passed_over", "[S]\nIDOK=\"broken\nIDOK=\"Apply\"\n", "S", "IDOK", "OK", 256,
                   "Apply"},
        // Only the first backslash-n becomes a blank and a line feed.
        ReaderCase{"first_newline_escape_only", "[S]\nNOTE=\"L1\\nL2\\nL3\"\n", "S", "NOTE", "x", 256, "L1 \nL2\\nL3"},
        // The file ends in the section without the key: the default is replaced too.
        ReaderCase{"default_replaced_at_end_of_file", "[S]\nOTHER=\"x\"\n", "S", "NOTE", "Warning:\\nKeep it\\nsafe",
                   256, "Warning: \nKeep it\\nsafe"},
        ReaderCase{"unquoted_key_then_next_section", "[S]\nNOTE=plain\n[T]\nNOTE=\"t\"\n", "S", "NOTE", "A\\nB", 256,
                   "A\\nB"},
        ReaderCase{"key_only_in_other_section", "[T]\nIDOK=\"t\"\n[S]\nIDCANCEL=\"c\"\n[U]\n", "S", "IDOK", "OK\\n",
                   256, "OK\\n"},
        ReaderCase{"section_missing", "[T]\nIDOK=\"t\"\n", "S", "IDOK", "A\\nB", 256, "A\\nB"},
        ReaderCase{"empty_file", "", "S", "IDOK", "OK", 256, "OK"},
        ReaderCase{"value_cut_to_capacity", "[S]\nIDOK=\"" + kLongValue + "\"\n", "S", "IDOK", "OK", 128,
                   std::string(127, 'v')},
        ReaderCase{"long_line_split_into_pieces", "[S]\n" + kSplitLine + "IDOK=\"Apply\"\n", "S", "IDOK", "OK", 256,
                   "OK"},
        // A key line whose closing quote lies beyond the first piece has one
        // quote in that piece: passed over, the default stays (and is replaced).
        ReaderCase{"quote_beyond_first_piece", "[S]\nIDOK=\"" + std::string(260, 'q') + "\"\n", "S", "IDOK", "O\\nK",
                   256, "O \nK"}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

TEST(CryptTextReader, MissingFileLeavesTextUnchanged) {
  char text[16] = "A\\nB";
  const base::testing::ScratchDir scratch;
  LookupCryptTextInFile(scratch.Path("no such file.bin").c_str(), "S", "K", text, sizeof text);
  EXPECT_STREQ(text, "A\\nB");
}

}  // namespace
}  // namespace keydialog
