// Named settings and their ".sav" files: the byte layout against bytes
// written out by hand, round trips, damaged files that keep what came before
// the damage, names that fill their field, the list's limits and the info tip.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "enhancer/app/setting_list.h"
#include "enhancer/app/settings_file.h"

namespace enhancer {
namespace {

using imgproc::CFilterList;
using imgproc::FilterNode;
using imgproc::FilterSettings;

// Encodes settings records to bytes and parses them back, first whole and then cut or spoiled, and
// after that drives the in-memory list and the info tip text built from a record. Record and
// ThreeSettingsFile supply the common input, so the damage tests can aim at known offsets. The
// tests share no changing state: each builds its own records, bytes or list.
SettingRecord Record(const std::string& name, int nodes, int brightness = 0) {
  FilterSettings s = FilterSettings::Neutral();
  s.brightness = brightness;
  std::vector<FilterNode> list;
  // Types alternate from 1, so a two-node record holds types 1 and 2; the round trip checks the
  // second.
  for (int i = 0; i < nodes; ++i) list.push_back({i % 2 == 0 ? 1 : 2, 0, 0});
  CFilterList filters(list);
  // This relies on the record keeping nodes of its own, since the local list ends with this
  // function.
  return SettingRecord(name, s, &filters);
}

// A record takes 82 bytes plus 12 for each node, so these three take 82, 94 and 106 bytes and
// start at offsets 0, 82 and 176. The damage cases use those offsets; changing the node counts
// here moves them.
std::vector<uint8_t> ThreeSettingsFile() {
  std::vector<SettingRecord> records;
  records.push_back(Record("Setting1", 0, 5));
  records.push_back(Record("Setting2", 1, -7));
  records.push_back(Record("Setting3", 2, 100));
  std::vector<uint8_t> bytes;
  std::string reason;
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(EncodeSettingsFile(records, &bytes, &reason)) << reason;
  return bytes;
}

TEST(SettingsFile, ThreeSettingsOfZeroOneAndTwoNodesAre282Bytes) {
  const std::vector<uint8_t> bytes = ThreeSettingsFile();
  ASSERT_EQ(bytes.size(), 282u);  // 82 + 94 + 106

  const SettingsFileContents back = ParseSettingsFile(bytes.data(), bytes.size());
  EXPECT_TRUE(back.stopReason.empty()) << back.stopReason;
  ASSERT_EQ(back.records.size(), 3u);
  const int brightness[] = {5, -7, 100};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.records[i].Name(), "Setting" + std::to_string(i + 1));
    EXPECT_EQ(back.records[i].settings.brightness, brightness[i]);
    // Record never sets gamma, so this 10 is the neutral value carried through the file.
    EXPECT_EQ(back.records[i].settings.gamma, 10);
    EXPECT_EQ(back.records[i].NodeCount(), i);
  }
  EXPECT_EQ(back.records[0].filters, nullptr);  // no nodes: no list at all
  EXPECT_EQ(back.records[2].filters->Nodes()[1].type, 2);
}

// One record written out by hand from the file's table.
TEST(SettingsFile, RecordBytesMatchTheTable) {
  FilterSettings s = FilterSettings::Neutral();
  // A negative value shows that the field is signed: it is stored as four 0xFF bytes.
  s.brightness = -1;
  s.contrast = 2;
  s.hue = 180;
  s.saturation = 3;
  s.gamma = 12;
  s.gray = 1;
  s.deinterlaceOn = 1;
  s.deinterlaceMode = 2;
  CFilterList filters({{2, 0, 0}});
  SettingRecord record("Ab", s, &filters);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(AppendSettingRecord(record, &bytes));

  // Starting from zeros also checks the padding: the rest of the name field, bytes 6 to 41, the
  // upper bytes of the size and count, and the node's last eight bytes.
  std::vector<uint8_t> expected(94, 0);
  expected[0] = 94;  // record size 82 + 12
  expected[4] = 'A';
  expected[5] = 'b';
  // Eight 4-byte little-endian fields come first, then two 2-byte ones: deinterlaceOn at 32 and
  // deinterlaceMode at 34. Hue (180) is stored before saturation (3), unlike the order of the info
  // tip.
  const uint8_t settings[36] = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 180, 0, 0, 0, 3, 0, 0, 0, 12, 0,
                                0,    0,    1,    0,    0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 1, 0, 2,  0};
  std::memcpy(&expected[42], settings, 36);
  expected[78] = 1;  // one node
  expected[82] = 2;  // noise reduction
  EXPECT_EQ(bytes, expected);
}

TEST(SettingsFile, DamagedFilesKeepTheCompleteRecordsBeforeTheDamage) {
  const std::vector<uint8_t> whole = ThreeSettingsFile();
  // A cut at 0 or 82 bytes falls between records and gives no stop reason. A cut at 170 leaves 6
  // of the 12 bytes of the second record's node, which start at 164, so only the first record is
  // kept.
  struct Case {
    const char* what;
    size_t cut;        // bytes kept of the whole file
    int badCountAt;    // record offset whose node count is spoiled, or -1
    int32_t badCount;  // the spoiled count
    size_t records;
    bool clean;  // ends on a record boundary
  } cases[] = {
      {"empty", 0, -1, 0, 0, true},
      {"inside the first record", 81, -1, 0, 0, false},
      {"first record whole", 82, -1, 0, 1, true},
      {"inside the second record's header", 120, -1, 0, 1, false},
      {"inside the second record's node", 170, -1, 0, 1, false},
      {"inside the third record's nodes", 281, -1, 0, 2, false},
      {"node count 16", 282, 82, 16, 1, false},
      {"node count -1", 282, 176, -1, 2, false},
      {"node count far past the end", 282, 0, 0x7FFFFFFF, 0, false},
  };
  for (const Case& c : cases) {
    // Each case spoils a fresh copy, so damage does not carry over to the next one.
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + c.cut);
    if (c.badCountAt >= 0) {
      const uint32_t v = static_cast<uint32_t>(c.badCount);
      // The node count lies 78 bytes into its record, low byte first; for the record at 176 that
      // is bytes 254 to 257. The count 0x7FFFFFFF times 12 does not fit in 32 bits, so a size
      // check computed in that width could be fooled.
      for (int i = 0; i < 4; ++i) bytes[c.badCountAt + 78 + i] = uint8_t(v >> (8 * i));
    }
    const SettingsFileContents back = ParseSettingsFile(bytes.data(), bytes.size());
    EXPECT_EQ(back.records.size(), c.records) << c.what;
    EXPECT_EQ(back.stopReason.empty(), c.clean) << c.what << ": " << back.stopReason;
  }
}

TEST(SettingsFile, NameFillingAll38BytesIsCutAt37) {
  std::vector<uint8_t> bytes = ThreeSettingsFile();
  // Only bytes 4 to 41 are overwritten. The settings from byte 42 on stay valid, so all three
  // records must still parse.
  std::memset(&bytes[4], 'x', 38);  // no terminator in the file
  const SettingsFileContents back = ParseSettingsFile(bytes.data(), bytes.size());
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[0].Name(), std::string(37, 'x'));
}

TEST(SettingsFile, MoreThanFifteenNodesIsRefusedNotWrittenShort) {
  std::vector<uint8_t> bytes;
  std::string reason;
  // No settings at all is a valid file of zero bytes, not an error.
  EXPECT_TRUE(EncodeSettingsFile({}, &bytes, &reason));
  EXPECT_TRUE(bytes.empty());
  std::vector<SettingRecord> records;
  records.push_back(Record("ok", 15));
  records.push_back(Record("too many", 16));
  // Encoding is all or nothing: the valid first record must not be left in the output. The reason
  // counts settings from 1, so the record at index 1 is "setting 2".
  EXPECT_FALSE(EncodeSettingsFile(records, &bytes, &reason));
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(reason.find("setting 2"), std::string::npos) << reason;
}

TEST(SettingList, ShownNames) {
  // Up to 19 characters are shown whole. From 20 on, the first 16 and three dots are shown, which
  // again makes 19.
  const std::map<std::string, std::string> cases = {
      {"", ""},
      {std::string(19, 'a'), std::string(19, 'a')},
      {std::string(20, 'b'), std::string(16, 'b') + "..."},
      {std::string(37, 'c'), std::string(16, 'c') + "..."},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(ShownSettingName(name), shown) << name;
}

TEST(SettingList, AddRenameRemoveAndTheSixteenLimit) {
  CSettingList list;
  for (int i = 0; i < 16; ++i) {
    EXPECT_FALSE(list.IsFull()) << i;
    list.Add("Setting" + std::to_string(i + 1), nullptr, FilterSettings::Neutral());
  }
  EXPECT_TRUE(list.IsFull());
  // A loaded file may hold more; the list still counts as full.
  list.AddRecord(Record("loaded", 1));
  EXPECT_TRUE(list.IsFull());

  EXPECT_TRUE(list.Rename(0, std::string(50, 'n')));
  EXPECT_EQ(list.At(0).Name(), std::string(37, 'n'));
  // The list now holds 17 records, so 16 is the last valid index and 17 is refused.
  EXPECT_FALSE(list.Rename(17, "x"));

  // Removal closes the gap: Setting2 goes, Setting3 moves to index 1, and 16 records leave 15 as
  // the last index.
  EXPECT_TRUE(list.RemoveAt(1));
  EXPECT_EQ(list.Count(), 16u);
  EXPECT_EQ(list.At(1).Name(), "Setting3");
  EXPECT_FALSE(list.RemoveAt(16));
}

TEST(SettingList, AddCopiesTheNodesSoThePanelKeepsItsOwnList) {
  CSettingList list;
  CFilterList panel({{1, 0, 0}, {2, 0, 0}});
  list.Add("x", &panel, FilterSettings::Neutral());
  // Emptying the panel's list must leave the stored nodes alone.
  panel.Nodes().clear();
  ASSERT_NE(list.At(0).filters, nullptr);
  EXPECT_EQ(list.At(0).NodeCount(), 2u);
  // A list without nodes is stored as null, the same form a parsed record without nodes has.
  CFilterList empty;
  list.Add("y", &empty, FilterSettings::Neutral());
  EXPECT_EQ(list.At(1).filters, nullptr);
}

std::string EnglishLabel(unsigned id) {
  static const std::map<unsigned, std::string> texts = {
      {8029, "Brightness"},
      {8030, "Contrast"},
      {8031, "Saturation"},
      {8032, "Hue"},
      {8033, "Gamma"},
      {8034, "Gray Scale"},
      {8035, "Normalize"},
      {8036, "Equalize"},
      {8037, "Sharpen Filter"},
      {8038, "Noise Reduce Filter"},
      {8040, "Deinterlace(Optimize for background)"},
      {8041, "Deinterlace(Optimize for dynamic)"},
  };
  auto it = texts.find(id);
  // An unknown id gives an empty text instead of failing.
  return it == texts.end() ? std::string() : it->second;
}

TEST(SettingList, InfoTipOfGrayAndGreedyEndsWithTheirLines) {
  FilterSettings s = FilterSettings::Neutral();
  s.brightness = 12;
  s.gamma = 15;
  s.gray = 1;
  s.deinterlaceOn = 1;
  s.deinterlaceMode = 2;
  // Nodes give their lines in list order, after the deinterlace line; type 7 adds none. Gamma is
  // held in tenths, so 15 is shown as 1.5.
  CFilterList filters({{1, 0, 0}, {7, 0, 0}, {2, 0, 0}});
  const SettingRecord record("Night", s, &filters);
  EXPECT_EQ(BuildSettingInfoTip(record, EnglishLabel),
            "Night\nBrightness: 12\nContrast: 0\nSaturation: 0\nHue: 0\nGamma: 1.5\nGray Scale\n"
            "Deinterlace(Optimize for dynamic)\nSharpen Filter\nNoise Reduce Filter\n");
  const SettingRecord plain("Plain", FilterSettings::Neutral(), nullptr);
  const std::string tip = BuildSettingInfoTip(plain, EnglishLabel);
  // With the switches off and no list, nothing follows the gamma line, whose 11 characters include
  // the line break.
  EXPECT_EQ(tip.substr(tip.size() - 11), "Gamma: 1.0\n");
}

TEST(SettingList, InfoTipStaysWithinItsBufferWhateverTheTexts) {
  // Labels of a language file are cut to 63 bytes, the tip to 1,023, and a
  // '%' in a text is shown, never read as a format.
  const auto longLabel = [](unsigned) { return std::string(500, '%'); };
  FilterSettings s = FilterSettings::Neutral();
  s.gray = s.normalize = s.equalize = 1;
  s.deinterlaceMode = 1;
  // Fifteen filter lines of 63 bytes and a line break make 960 bytes; with 38 for the name and 192
  // for the three switches the text passes 1,023, so the cut is really reached.
  std::vector<FilterNode> nodes(15, FilterNode{1, 0, 0});
  CFilterList filters(nodes);
  const SettingRecord record(std::string(37, '%'), s, &filters);
  const std::string tip = BuildSettingInfoTip(record, longLabel);
  EXPECT_EQ(tip.size(), kInfoTipSize - 1);
  EXPECT_EQ(tip.substr(0, 38), std::string(37, '%') + "\n");
  // The first label starts at 38, after the 37-byte name and its line break.
  EXPECT_EQ(tip.substr(38, 65), std::string(63, '%') + ": ");
}

}  // namespace
}  // namespace enhancer
