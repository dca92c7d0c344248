// The main window's and source dialogs' rules without windows: channel
// buttons, file names and kinds, slider arithmetic, event pages, dated
// folders, the hour grid, the language setting and the skin table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "player/app/main_frame_rules.h"
#include "player/app/skin_panel_state.h"
#include "player/app/skin_table.h"

namespace player {

namespace {

// The flags start value-initialised, so a channel missing from the list is absent. List entries
// index the array unchecked and must be valid channel numbers.
ChannelFlags Present(std::initializer_list<int> channels) {
  ChannelFlags p{};
  for (int ch : channels) p[ch] = true;
  return p;
}

// Writes one digit per button, so a mismatch prints as a readable row. This holds while the states
// are 0 to 9.
std::string States(const ChannelButtonStates& s) {
  std::string text;
  for (int v : s) text += char('0' + v);
  return text;
}

TEST(ChannelButtons, WindowsWrapAndMarkAbsentChannels) {
  const ChannelFlags firstEight = Present({0, 1, 2, 3, 4, 5, 6, 7});
  struct Case {
    int cells, selected;
    const char* states;
  } cases[] = {
      {4, 5, "0000111133333333"},   // Four: the group of channel 5
      {1, 6, "0000001033333333"},   // One: the selected channel alone
      {8, 12, "1111000033331111"},  // Eight from 12 wraps to 0..3
      {13, 7, "1111000111111111"},  // Thirteen from 7 covers 7..15 and 0..3
      {16, 9, "1111111111111111"},  // Sixteen: all
      {9, 10, "1100000031111111"},  // Nine: the group 9..17 wraps to 0 and 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    EXPECT_EQ(States(SelectionButtonStates(c.cells, c.selected, firstEight)), c.states);
  }
  // Here the window's first channel is given directly: four cells from 14 cover 14, 15, 0 and 1.
  // Channels 2..13 are absent and outside, hence 3.
  EXPECT_EQ(States(WindowButtonStates(14, 4, Present({0}))), "1133333333333311");
}

// The channel argument counts from 0 and the camera number from 1, so 2 gives Camera03 and 15
// gives Camera16. With the flag false the channel has no effect on the name. Single-digit fields
// are chosen to show the zero padding.
TEST(FileNames, SnapshotsAndExportsAreNamedAfterTheTimeAndCamera) {
  storage::SystemTime t;
  t.wYear = 2009;
  t.wMonth = 3;
  t.wDay = 5;
  t.wHour = 7;
  t.wMinute = 0;
  t.wSecond = 1;
  EXPECT_EQ(SnapshotFileName(t, true, 2), "2009_03_05_07_00_01_Camera03");
  EXPECT_EQ(SnapshotFileName(t, false, 2), "2009_03_05_07_00_01_Quad");
  EXPECT_EQ(ExportFileName(t, true, 15), "20090305_070001_Camera16");
  EXPECT_EQ(ExportFileName(t, false, 0), "20090305_070001_Quad");
}

// Only a dot in the last path component starts an extension: the ".bmp" in the folder name of
// "C:\a.bmp\noextension" does not count. A bare trailing dot is an empty extension and also gives
// Unknown.
TEST(FileNames, KindsFollowTheExtensionWhateverItsCase) {
  struct Case {
    const char* path;
    SnapshotFormat snapshot;
    ExportFormat output;
  } cases[] = {
      {"C:\\shots\\x.jpg", SnapshotFormat::Jpeg, ExportFormat::Unknown},
      {"C:\\shots\\x.JPG", SnapshotFormat::Jpeg, ExportFormat::Unknown},
      {"x.Bmp", SnapshotFormat::Bmp, ExportFormat::Unknown},
      {"x.AVI", SnapshotFormat::Unknown, ExportFormat::Avi},
      {"x.mpg", SnapshotFormat::Unknown, ExportFormat::Mpeg1},
      {"x.mp4", SnapshotFormat::Unknown, ExportFormat::Unknown},
      {"C:\\a.bmp\\noextension", SnapshotFormat::Unknown, ExportFormat::Unknown},
      {"x.", SnapshotFormat::Unknown, ExportFormat::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SnapshotFormatOf(c.path), c.snapshot);
    EXPECT_EQ(ExportFormatOf(c.path), c.output);
  }
}

TEST(Sliders, TargetsAreComputedIn64BitsAndNeverDivideByZero) {
  // A 2-second recording on a 722-pixel slider: the old milliseconds-per-pixel
  // step was 2 and lost a third of the range.
  EXPECT_EQ(FolderMsAtOffset(722, 722, 2000), 2000);
  // Offset times length over range, 361 * 2000 / 722 = 1000. The hour case below needs 722 *
  // 3600000 = 2,599,200,000, which is more than a signed 32-bit integer holds.
  EXPECT_EQ(FolderMsAtOffset(361, 722, 2000), 1000);
  EXPECT_EQ(FolderMsAtOffset(722, 722, 300), 300);  // below one millisecond per pixel
  // An hour of milliseconds times the whole range does not overflow.
  EXPECT_EQ(FolderMsAtOffset(722, 722, 3600000), 3600000);
  // 700 * 1800 / 722 is 1745.15, and the fraction is dropped.
  EXPECT_EQ(DiskSecondAtOffset(700, 722, 1800), 1745);
  // A range of zero or less has no position to compute and yields -1, which callers can tell from
  // the valid target 0.
  EXPECT_EQ(FolderMsAtOffset(10, 0, 2000), -1);
  EXPECT_EQ(DiskSecondAtOffset(10, -3, 1800), -1);

  EXPECT_EQ(VolumePercentAt(99, 99, 327), 0);
  EXPECT_EQ(VolumePercentAt(327, 99, 327), 100);
  // The position is measured from the left end of the track: (213 - 99) * 100 / (327 - 99) = 50. A
  // point left of the track or a track of no width gives -1.
  EXPECT_EQ(VolumePercentAt(213, 99, 327), 50);
  EXPECT_EQ(VolumePercentAt(90, 99, 327), -1);
  EXPECT_EQ(VolumePercentAt(120, 99, 99), -1);
  // The inverse is relative to the track's left end: 50 percent of 228 is 114, and 99 + 114 is the
  // 213 used above. Here a zero width gives 0, not -1.
  EXPECT_EQ(VolumeOffsetForPercent(50, 228), 114);
  EXPECT_EQ(VolumeOffsetForPercent(50, 0), 0);
}

// Counts round up to whole pages of 100, with at least one page even for no events: 100 events fit
// one page, 101 need two.
TEST(EventList, PagesHoldAHundredEventsWithoutAnEmptyLastPage) {
  struct Case {
    int events, pages;
  } cases[] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {200, 2}, {250, 3}};
  for (const Case& c : cases) EXPECT_EQ(EventPageCount(c.events), c.pages) << c.events;

  struct PageCase {
    const char* text;
    int page;
    bool rewrite;
  } pages[] = {{"2", 2, false}, {"3", 3, false}, {"7", 3, true}, {"0", 1, true},
               {"-4", 1, true}, {"", 1, true},   {"x", 1, true}, {"2abc", 2, false}};
  // With three pages, a number outside 1..3 is clamped and text without a number becomes page 1;
  // both ask for the edit text to be rewritten. "2abc" counts as its leading number 2 and is left
  // as typed.
  for (const PageCase& c : pages) {
    SCOPED_TRACE(c.text);
    // Reset for each case so that a true from an earlier one cannot carry over.
    bool rewrite = false;
    EXPECT_EQ(RequestedEventPage(c.text, 3, &rewrite), c.page);
    EXPECT_EQ(rewrite, c.rewrite);
  }
}

// Kinds 1 and 2 read type 2 as S and type 3 as M, while kind 3 reads them the other way round.
// Type 1 is A for each kind tried, and the unknown types 0 and 9 fall back to B.
TEST(EventList, TypeLettersSwapSAndMOnKindThreeDisks) {
  struct Case {
    int type, kind;
    const char* letter;
  } cases[] = {{1, 1, "A"}, {2, 1, "S"}, {3, 2, "M"}, {2, 3, "M"}, {3, 3, "S"}, {1, 3, "A"}, {0, 1, "B"}, {9, 3, "B"}};
  for (const Case& c : cases) EXPECT_STREQ(EventTypeLetter(c.type, c.kind), c.letter) << c.type << " " << c.kind;
  storage::SystemTime t;
  t.wYear = 2011;
  t.wMonth = 1;
  t.wDay = 31;
  t.wHour = 23;
  t.wMinute = 5;
  t.wSecond = 9;
  EXPECT_EQ(EventRowTime(t), "2011/01/31 23:05:09");
}

// The last component must be exactly four, two and two digits, and the day must exist: 2012_02_29
// passes because 2012 is a leap year, 2011_02_29 does not. A trailing backslash or a name without
// a parent folder is refused. The root keeps its final backslash.
TEST(DateDialog, DatedFoldersMustNameARealDay) {
  struct Case {
    const char* folder;
    bool dated;
    int year, month, day;
    const char* root;
  } cases[] = {
      {"D:\\backup\\2011_01_31", true, 2011, 1, 31, "D:\\backup\\"},
      {"D:\\2012_02_29", true, 2012, 2, 29, "D:\\"},
      {"D:\\backup\\2011_02_31", false, 0, 0, 0, ""},
      {"D:\\backup\\2011_02_29", false, 0, 0, 0, ""},
      {"D:\\backup\\2011_13_01", false, 0, 0, 0, ""},
      {"D:\\backup\\0000_01_01", false, 0, 0, 0, ""},
      {"D:\\backup\\2011_1_31", false, 0, 0, 0, ""},
      {"D:\\backup\\2011_01_31x", false, 0, 0, 0, ""},
      {"D:\\backup", false, 0, 0, 0, ""},
      {"D:\\backup\\2011_01_31\\", false, 0, 0, 0, ""},
      {"2011_01_31", false, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    DatedFolder d;
    ASSERT_EQ(ParseDatedFolder(c.folder, &d), c.dated);
    if (!c.dated) continue;
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
    EXPECT_EQ(d.root, c.root);
  }
}

// Hour columns are 24 pixels wide from x = 40, so hour = (x - 40) / 24: 63 gives 0, 64 gives 1,
// and 615 gives 23. Right ends are exclusive, which puts 616 outside. Rows begin at y = 231, and
// 556 is already below them.
TEST(DateDialog, GridClicksSelectHoursOnly) {
  struct Case {
    int x, y, hour;
  } cases[] = {{16, 300, -1},  {17, 300, -1},  {39, 300, -1},  {40, 300, 0},   {63, 300, 0},  {64, 300, 1},
               {615, 300, 23}, {616, 300, -1}, {500, 230, -1}, {500, 231, 19}, {500, 556, -1}};
  for (const Case& c : cases) EXPECT_EQ(HourAtGridPoint(c.x, c.y), c.hour) << c.x << "," << c.y;
  // Column 23 runs from 40 + 23 * 24 = 592 to 616, matching the click limits above.
  const GridRect cell = HourCell(15, 23);
  EXPECT_EQ((std::set<int>{cell.left, cell.top, cell.right, cell.bottom}), (std::set<int>{592, 534, 616, 553}));
}

TEST(LanguageSetting, ReadsTheFirstTenBytesAndWritesZeroPadding) {
  // The explicit length keeps the embedded zero bytes; a plain literal would end at the first one.
  EXPECT_EQ(ParseLanguageSetting(std::string("32779\0\0\0\0\0", 10)), kLanguageRussian);
  EXPECT_EQ(ParseLanguageSetting("32777"), kLanguageTurkish);
  EXPECT_EQ(ParseLanguageSetting("12345"), kLanguageEnglish);  // no such language
  EXPECT_EQ(ParseLanguageSetting("junk"), kLanguageEnglish);
  EXPECT_EQ(ParseLanguageSetting(""), kLanguageEnglish);
  EXPECT_EQ(ParseLanguageSetting("0000000000032775"), kLanguageEnglish);  // digits past the tenth byte are not read
  EXPECT_EQ(FormatLanguageSetting(kLanguageTraditionalChinese), std::string("32775\0\0\0\0\0", 10));
  EXPECT_EQ(LanguageFolderPath("C:\\Lumeno", kLanguageTurkish), "C:\\Lumeno\\TUR\\bmp");
  // An unknown language gives an empty path here, whereas parsing falls back to English.
  EXPECT_EQ(LanguageFolderPath("C:\\Lumeno", 1), "");
  // The separator replaces backslashes only in the image's relative name; the folder part stays as
  // given.
  EXPECT_EQ(SkinImagePath("C:\\Lumeno\\bmp\\", "channel\\channel01.bmp", '/'),
            "C:\\Lumeno\\bmp\\channel/channel01.bmp");
}

TEST(SkinTable, EveryButtonHasItsIndexNameAndImages) {
  const auto& table = SkinButtons();
  std::set<int> indices;
  std::set<std::string> names;
  for (const SkinButtonLayout& b : table) {
    SCOPED_TRACE(b.index);
    // The set refuses a repeated index, so this catches duplicates. Together with the size of 72
    // and the highest index of 71 checked below, the numbering has no gaps as long as no index is
    // negative.
    EXPECT_TRUE(indices.insert(b.index).second);
    ASSERT_NE(b.images[0], nullptr);
    // Unnamed buttons are allowed, so only non-empty names have to be unique.
    if (b.name[0]) {
      EXPECT_TRUE(names.insert(b.name).second) << b.name;
    }
    // Inert entries need only their first image; the others must supply each state's image.
    if (b.kind != kKindInert) {
      for (const char* image : b.images) EXPECT_NE(image, nullptr);
    }
  }
  EXPECT_EQ(indices.size(), 72u);
  EXPECT_EQ(*indices.rbegin(), 71);
  // The table is addressed by position here, so the order of its entries matters as well as their
  // index fields.
  EXPECT_STREQ(table[kFirstChannelButton].name, "ch01");
  EXPECT_STREQ(table[kFirstChannelButton + 15].images[3], "channel\\uchannel16.bmp");
  EXPECT_STREQ(table[47 + 23].images[0], "small\\23-un.bmp");
}

// Without the quotes, Windows could end the program name at the space in "Program Files".
TEST(Launching, CommandLinesQuoteTheProgramPath) {
  EXPECT_EQ(QuotedCommandLine("C:\\Program Files\\Lumeno\\Glemto\\Glemto.exe"),
            "\"C:\\Program Files\\Lumeno\\Glemto\\Glemto.exe\"");
}

}  // namespace

}  // namespace player
