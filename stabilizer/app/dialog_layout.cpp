/*
 * Keeps the dialog's controls as constant tables and answers questions about them by launch mode.
 * SkinButtonsFor joins the file and window buttons of the mode with the shared play buttons, and
 * DialogToolsFor matches the tooltip table against that list, so a tooltip follows its button to
 * wherever the mode puts it. PlaceTools then turns layout keys into rectangles through the
 * caller's lookup. Nothing is stored between calls, and the text pointers handed out refer to
 * string literals.
 */
#include "stabilizer/app/dialog_layout.h"

#include <iterator>

namespace stabilizer {

namespace {

constexpr SkinButtonPlace kPlayButtons[] = {
    {kIdPlayFirst, {"PlayTool", "PlayFirst"}, "IDB_PLAY1FIRST"},
    {kIdPlayPrevious, {"PlayTool", "PlayPrevious"}, "IDB_PLAY2PREVIOUS"},
    {kIdPlayPause, {"PlayTool", "PlayPause"}, "IDB_PLAY3PAUSE"},
    {kIdPlayPlay, {"PlayTool", "PlayPaly"}, "IDB_PLAY4PLAY"},
    {kIdPlayNext, {"PlayTool", "PlayNext"}, "IDB_PLAY5NEXT"},
    {kIdPlayLast, {"PlayTool", "PlayLast"}, "IDB_PLAY7LAST"},
};

constexpr SkinButtonPlace kAloneFileButtons[] = {
    {kIdOpenFile, {"FileTool", "FileOpen"}, "IDB_OPENFILE"},
    {kIdSaveVideo, {"FileTool", "FileSaveVideo"}, "IDB_SAVEVIDEO"},
    {kIdSegment, {"FileTool", "FileSegment"}, "IDB_SEGMENT"},
    {kIdExit, {"Main", "WindowExit"}, "IDB_EXIT"},
    {kIdMinimize, {"Main", "WindowMin"}, "IDB_MINIMIZE"},
    {kIdAbout, {"Main", "WindowAbout"}, "IDB_ABOUT"},
};

// The layout key names a position, not the control's function: Save Video takes the place keyed
// "FileOpen", Segment the one keyed "FileSaveVideo", and kIdExit the one keyed "FileSegment".
constexpr SkinButtonPlace kWithFileButtons[] = {
    {kIdSaveVideo, {"FileTool", "FileOpen"}, "IDB_SAVEVIDEO"},
    {kIdSegment, {"FileTool", "FileSaveVideo"}, "IDB_SEGMENT"},
    {kIdExit, {"FileTool", "FileSegment"}, "IDB_RETURN"},
};

struct ToolEntry {
  int tipId;
  int control;
  const char* textKey;
  const char* text;
  // Set for just those controls that kWithFileButtons lacks.
  bool aloneOnly;
  LayoutKey place;  // section null: the place of the control's button
};

// Marks an entry whose place depends on the mode. DialogToolsFor replaces it before the tool is
// returned, so callers never get the null keys.
constexpr LayoutKey kButtonPlace{nullptr, nullptr};

constexpr ToolEntry kTools[] = {
    {8001, kIdPlayFirst, "IDS_TIP_FIRST", "First", false, kButtonPlace},
    {8002, kIdPlayPrevious, "IDS_TIP_PREVIOUS", "Previous", false, kButtonPlace},
    {8003, kIdPlayPause, "IDS_TIP_PAUSE", "Pause", false, kButtonPlace},
    {8004, kIdPlayPlay, "IDS_TIP_PLAY", "Play", false, kButtonPlace},
    {8005, kIdPlayNext, "IDS_TIP_NEXT", "Next", false, kButtonPlace},
    {8006, kIdPlayLast, "IDS_TIP_LAST", "Last", false, kButtonPlace},
    {8007, kIdOpenFile, "IDS_TIP_OPENFILE", "Open File", true, kButtonPlace},
    {8008, kIdSaveVideo, "IDS_TIP_SAVEVIDEO", "Save Video", false, kButtonPlace},
    {8009, kIdSegment, "IDS_TIP_SEGMENT", "Segment", false, kButtonPlace},
    {8010, kIdAbout, "IDS_TIP_ABOUT", "About", true, kButtonPlace},
    {8011, kIdMinimize, "IDS_TIP_MINIMIZE", "Minimize", true, kButtonPlace},
    {8012, kIdExit, "IDS_TIP_EXIT", "Exit", false, kButtonPlace},
    {8013, kIdBeginTime, "IDS_TIP_FILEBEGINTIME", "File Begin Time", false, {"Main", "PlayBeginTime"}},
    {8014, kIdEndTime, "IDS_TIP_FILEENDTIME", "File End Time", false, {"Main", "PlayEndTime"}},
    {8015, kIdPlayTime, "IDS_TIP_PLAYTIME", "Current Time", false, {"Main", "PlayTime"}},
    {8016, kIdDeinterlace, "IDS_TIP_DEINTERLACE", "Deinterlace", false, {"Control", "DeinterlaceRegion"}},
    {8017,
     kIdStaticMode,
     "IDS_TIP_DEINTERLACE_BOB",
     "Deinterlace(Optimize for background)",
     false,
     {"Control", "BOBRegion"}},
    {8018,
     kIdDynamicMode,
     "IDS_TIP_DEINTERLACE_GREEDY",
     "Deinterlace(Optimize for dynamic)",
     false,
     {"Control", "GreedyRegion"}},
};

}  // namespace

std::vector<SkinButtonPlace> SkinButtonsFor(LaunchMode mode) {
  std::vector<SkinButtonPlace> buttons;
  if (mode == kLaunchAlone) {
    buttons.assign(std::begin(kAloneFileButtons), std::end(kAloneFileButtons));
  } else {
    buttons.assign(std::begin(kWithFileButtons), std::end(kWithFileButtons));
  }
  buttons.insert(buttons.end(), std::begin(kPlayButtons), std::end(kPlayButtons));
  return buttons;
}

std::vector<DialogTool> DialogToolsFor(LaunchMode mode) {
  const std::vector<SkinButtonPlace> buttons = SkinButtonsFor(mode);
  std::vector<DialogTool> tools;
  for (const ToolEntry& e : kTools) {
    if (e.aloneOnly && mode != kLaunchAlone) continue;
    LayoutKey place = e.place;
    if (place.section == nullptr) {
      // A button's tool goes where the button is in this mode; a button that
      // does not exist has no tool.
      bool found = false;
      // Ids are unique within a mode's list, so running on after a match changes nothing. Example:
      // tool 8008 for kIdSaveVideo gets "FileSaveVideo" when started alone and "FileOpen" with a
      // file.
      for (const SkinButtonPlace& b : buttons) {
        if (b.id == e.control) {
          place = b.place;
          found = true;
        }
      }
      if (!found) continue;
    }
    tools.push_back({e.tipId, e.control, e.textKey, e.text, place});
  }
  // Gives all 18 tools when started alone and 15 with a file.
  return tools;
}

// Calls rectOf once per tool in table order, so it must hold a callable function.
std::vector<PlacedTool> PlaceTools(LaunchMode mode, const std::function<LayoutRect(const LayoutKey&)>& rectOf) {
  std::vector<PlacedTool> placed;
  for (const DialogTool& tool : DialogToolsFor(mode)) placed.push_back({tool, rectOf(tool.place)});
  return placed;
}

bool RelaysMouseMove(bool analysisPending, const LayoutRect& playTime, int x, int y) {
  return !(analysisPending && playTime.Contains(x, y));
}

}  // namespace stabilizer
