// The dialog's buttons and tooltip tools by launch mode: the tools written
// out by hand with their keys and texts, the tools of buttons that exist only
// when the program runs alone, the rectangle each tool takes from a layout
// file in which every key has a place of its own, and the mouse moves that
// reach the tooltip control while an analysis is pending.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "framework/ini_document.h"
#include "stabilizer/app/dialog_layout.h"

namespace stabilizer {
namespace {

struct ToolRow {
  int tipId;
  int control;
  const char* textKey;
  const char* text;
  const char* section;
  const char* key;
};

std::string Describe(const DialogTool& t) {
  return std::to_string(t.tipId) + " " + std::to_string(t.control) + " " + t.textKey + " \"" + t.text + "\" [" +
         t.place.section + "] " + t.place.key;
}

void ExpectTools(LaunchMode mode, const std::vector<ToolRow>& rows) {
  const std::vector<DialogTool> tools = DialogToolsFor(mode);
  ASSERT_EQ(tools.size(), rows.size()) << "mode " << mode;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ToolRow& r = rows[i];
    const std::string want = std::to_string(r.tipId) + " " + std::to_string(r.control) + " " + r.textKey + " \"" +
                             r.text + "\" [" + r.section + "] " + r.key;
    EXPECT_EQ(Describe(tools[i]), want) << "mode " << mode << ", tool " << i;
  }
}

TEST(DialogLayout, ToolsOfEachLaunchMode) {
  // Running alone: all eighteen, each button's tool where the button is.
  ExpectTools(
      kLaunchAlone,
      {
          {8001, 1012, "IDS_TIP_FIRST", "First", "PlayTool", "PlayFirst"},
          {8002, 1013, "IDS_TIP_PREVIOUS", "Previous", "PlayTool", "PlayPrevious"},
          {8003, 1014, "IDS_TIP_PAUSE", "Pause", "PlayTool", "PlayPause"},
          {8004, 1015, "IDS_TIP_PLAY", "Play", "PlayTool", "PlayPaly"},
          {8005, 1016, "IDS_TIP_NEXT", "Next", "PlayTool", "PlayNext"},
          {8006, 1017, "IDS_TIP_LAST", "Last", "PlayTool", "PlayLast"},
          {8007, 1001, "IDS_TIP_OPENFILE", "Open File", "FileTool", "FileOpen"},
          {8008, 1008, "IDS_TIP_SAVEVIDEO", "Save Video", "FileTool", "FileSaveVideo"},
          {8009, 1009, "IDS_TIP_SEGMENT", "Segment", "FileTool", "FileSegment"},
          {8010, 1024, "IDS_TIP_ABOUT", "About", "Main", "WindowAbout"},
          {8011, 1025, "IDS_TIP_MINIMIZE", "Minimize", "Main", "WindowMin"},
          {8012, 1000, "IDS_TIP_EXIT", "Exit", "Main", "WindowExit"},
          {8013, 1004, "IDS_TIP_FILEBEGINTIME", "File Begin Time", "Main", "PlayBeginTime"},
          {8014, 1006, "IDS_TIP_FILEENDTIME", "File End Time", "Main", "PlayEndTime"},
          {8015, 1005, "IDS_TIP_PLAYTIME", "Current Time", "Main", "PlayTime"},
          {8016, 1019, "IDS_TIP_DEINTERLACE", "Deinterlace", "Control", "DeinterlaceRegion"},
          {8017, 1020, "IDS_TIP_DEINTERLACE_BOB", "Deinterlace(Optimize for background)", "Control", "BOBRegion"},
          {8018, 1021, "IDS_TIP_DEINTERLACE_GREEDY", "Deinterlace(Optimize for dynamic)", "Control", "GreedyRegion"},
      });
  // With a file: no Open, About or Minimise; the three file places hold Save
  // Video, Segment and the return button, and their tools follow them.
  ExpectTools(
      kLaunchWithFile,
      {
          {8001, 1012, "IDS_TIP_FIRST", "First", "PlayTool", "PlayFirst"},
          {8002, 1013, "IDS_TIP_PREVIOUS", "Previous", "PlayTool", "PlayPrevious"},
          {8003, 1014, "IDS_TIP_PAUSE", "Pause", "PlayTool", "PlayPause"},
          {8004, 1015, "IDS_TIP_PLAY", "Play", "PlayTool", "PlayPaly"},
          {8005, 1016, "IDS_TIP_NEXT", "Next", "PlayTool", "PlayNext"},
          {8006, 1017, "IDS_TIP_LAST", "Last", "PlayTool", "PlayLast"},
          {8008, 1008, "IDS_TIP_SAVEVIDEO", "Save Video", "FileTool", "FileOpen"},
          {8009, 1009, "IDS_TIP_SEGMENT", "Segment", "FileTool", "FileSaveVideo"},
          {8012, 1000, "IDS_TIP_EXIT", "Exit", "FileTool", "FileSegment"},
          {8013, 1004, "IDS_TIP_FILEBEGINTIME", "File Begin Time", "Main", "PlayBeginTime"},
          {8014, 1006, "IDS_TIP_FILEENDTIME", "File End Time", "Main", "PlayEndTime"},
          {8015, 1005, "IDS_TIP_PLAYTIME", "Current Time", "Main", "PlayTime"},
          {8016, 1019, "IDS_TIP_DEINTERLACE", "Deinterlace", "Control", "DeinterlaceRegion"},
          {8017, 1020, "IDS_TIP_DEINTERLACE_BOB", "Deinterlace(Optimize for background)", "Control", "BOBRegion"},
          {8018, 1021, "IDS_TIP_DEINTERLACE_GREEDY", "Deinterlace(Optimize for dynamic)", "Control", "GreedyRegion"},
      });
}

TEST(DialogLayout, EveryButtonOfAModeHasOneToolAndNoToolLacksItsButton) {
  for (LaunchMode mode : {kLaunchAlone, kLaunchWithFile}) {
    std::set<int> buttons, toolControls;
    for (const SkinButtonPlace& b : SkinButtonsFor(mode)) EXPECT_TRUE(buttons.insert(b.id).second) << b.id;
    for (const DialogTool& t : DialogToolsFor(mode)) EXPECT_TRUE(toolControls.insert(t.control).second) << t.control;
    for (int id : buttons) EXPECT_EQ(toolControls.count(id), 1u) << "mode " << mode << ", button " << id;
    for (int id : {kIdOpenFile, kIdAbout, kIdMinimize}) {
      EXPECT_EQ(buttons.count(id), mode == kLaunchAlone ? 1u : 0u) << "mode " << mode << ", button " << id;
      EXPECT_EQ(toolControls.count(id), mode == kLaunchAlone ? 1u : 0u) << "mode " << mode << ", tool " << id;
    }
  }
}

// A layout in which every key has a place of its own (the keys the tools do
// not use included), so that a tool reading the wrong key is caught.
const char kLayout[] =
    "[Main]\n"
    "PlayTime=330,574,670,594\n"
    "PlayBeginTime=204,574,324,594\n"
    "PlayEndTime=676,574,796,594\n"
    "WindowAbout=900,14,932,46\n"
    "WindowMin=940,14,972,46\n"
    "WindowExit=980,14,1012,46\n"
    "[PlayTool]\n"
    "PlayBar=16,500,1008,524\n"
    "PlayFirst=300,600,340,640\n"
    "PlayPrevious=344,600,384,640\n"
    "PlayPause=388,600,428,640\n"
    "PlayPaly=432,600,472,640\n"
    "PlayNext=476,600,516,640\n"
    "PlayLast=520,600,560,640\n"
    "[Control]\n"
    "Deinterlace=40,644,56,660\n"
    "DeinterlaceRegion=40,644,240,662\n"
    "BOB=60,668,76,684\n"
    "BOBRegion=60,668,260,686\n"
    "Greedy=60,692,76,708\n"
    "GreedyRegion=60,692,260,710\n"
    "[FileTool]\n"
    "FileOpen=748,664,812,712\n"
    "FileSaveVideo=820,664,884,712\n"
    "FileSegment=892,664,956,712\n";

LayoutRect RectFromLayout(const framework::IniDocument& layout, const LayoutKey& key) {
  LayoutRect r;
  const std::string value = layout.GetString(key.section, key.key);
  if (std::sscanf(value.c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom) != 4) return LayoutRect{};
  return r;
}

TEST(DialogLayout, ToolsCoverTheirControlsRectanglesFromTheLayout) {
  const framework::IniDocument layout = framework::IniDocument::Parse(kLayout);
  auto rectOf = [&](const LayoutKey& key) { return RectFromLayout(layout, key); };
  struct Case {
    LaunchMode mode;
    int control;
    LayoutRect rect;
  } cases[] = {
      {kLaunchAlone, kIdOpenFile, {748, 664, 812, 712}},
      {kLaunchAlone, kIdSaveVideo, {820, 664, 884, 712}},
      {kLaunchAlone, kIdSegment, {892, 664, 956, 712}},
      {kLaunchAlone, kIdExit, {980, 14, 1012, 46}},
      {kLaunchAlone, kIdMinimize, {940, 14, 972, 46}},
      {kLaunchAlone, kIdAbout, {900, 14, 932, 46}},
      {kLaunchAlone, kIdPlayPlay, {432, 600, 472, 640}},
      {kLaunchWithFile, kIdSaveVideo, {748, 664, 812, 712}},
      {kLaunchWithFile, kIdSegment, {820, 664, 884, 712}},
      {kLaunchWithFile, kIdExit, {892, 664, 956, 712}},
      {kLaunchWithFile, kIdPlayLast, {520, 600, 560, 640}},
      {kLaunchWithFile, kIdBeginTime, {204, 574, 324, 594}},
      {kLaunchWithFile, kIdPlayTime, {330, 574, 670, 594}},
      {kLaunchWithFile, kIdEndTime, {676, 574, 796, 594}},
      // The regions, not the smaller check box and radio buttons.
      {kLaunchWithFile, kIdDeinterlace, {40, 644, 240, 662}},
      {kLaunchWithFile, kIdStaticMode, {60, 668, 260, 686}},
      {kLaunchWithFile, kIdDynamicMode, {60, 692, 260, 710}},
  };
  for (const Case& c : cases) {
    bool found = false;
    for (const PlacedTool& p : PlaceTools(c.mode, rectOf)) {
      if (p.tool.control != c.control) continue;
      found = true;
      EXPECT_EQ(p.rect.left, c.rect.left) << "mode " << c.mode << ", tool " << c.control;
      EXPECT_EQ(p.rect.top, c.rect.top) << "mode " << c.mode << ", tool " << c.control;
      EXPECT_EQ(p.rect.right, c.rect.right) << "mode " << c.mode << ", tool " << c.control;
      EXPECT_EQ(p.rect.bottom, c.rect.bottom) << "mode " << c.mode << ", tool " << c.control;
    }
    EXPECT_TRUE(found) << "mode " << c.mode << ", tool " << c.control;
  }
  // No tool of either mode is left without a place in a complete layout, and
  // no two tools of a mode cover the same place.
  for (LaunchMode mode : {kLaunchAlone, kLaunchWithFile}) {
    std::set<std::string> places;
    for (const PlacedTool& p : PlaceTools(mode, rectOf)) {
      EXPECT_LT(p.rect.left, p.rect.right) << "mode " << mode << ", tool " << p.tool.control;
      EXPECT_TRUE(places.insert(std::string(p.tool.place.section) + "/" + p.tool.place.key).second)
          << "mode " << mode << ", tool " << p.tool.control;
    }
  }
}

TEST(DialogLayout, MouseMovesOverTheStatusAreHeldBackOnlyWhileAnAnalysisIsPending) {
  const LayoutRect playTime{330, 574, 670, 594};
  struct Case {
    bool pending;
    int x, y;
    bool relayed;
  } cases[] = {
      {false, 400, 580, true}, {true, 400, 580, false},  // inside
      {true, 330, 574, false}, {true, 669, 593, false},  // the inside corners
      {true, 670, 580, true},  {true, 400, 594, true},   // right and bottom edges are outside
      {true, 329, 580, true},  {true, 450, 600, true},   // elsewhere, e.g. the play buttons
      {false, 450, 620, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RelaysMouseMove(c.pending, playTime, c.x, c.y), c.relayed)
        << "pending " << c.pending << " at " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace stabilizer
