// The stabiliser dialog's controls by launch mode: which skin buttons exist
// and at which layout key each is placed, which tooltip tools exist with
// their texts and the rectangle each covers, and when a mouse move is passed
// on to the tooltip control. The window side only creates and registers
// what these tables say.
#pragma once
#include <functional>
#include <vector>

namespace stabilizer {

// How the program was started: with a record file ("/f") or alone.
enum LaunchMode : int { kLaunchWithFile = 1, kLaunchAlone = 2 };

// Control ids of the dialog.
enum DialogControl : int {
  kIdExit = 1000,  // Exit alone, Return with a file
  kIdOpenFile = 1001,
  kIdBeginTime = 1004,
  kIdPlayTime = 1005,
  kIdEndTime = 1006,
  kIdSaveVideo = 1008,
  kIdSegment = 1009,
  kIdPlayFirst = 1012,
  kIdPlayPrevious = 1013,
  kIdPlayPause = 1014,
  kIdPlayPlay = 1015,
  kIdPlayNext = 1016,
  kIdPlayLast = 1017,
  kIdDeinterlace = 1019,
  kIdStaticMode = 1020,
  kIdDynamicMode = 1021,
  kIdAbout = 1024,
  kIdMinimize = 1025,
};

// A key of the layout file "ZRlayout.bin".
struct LayoutKey {
  const char* section;
  const char* key;
};

struct LayoutRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  // Left and top edges inside, right and bottom outside.
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct SkinButtonPlace {
  int id;
  LayoutKey place;
  const char* stem;  // bitmaps stem + "_UP", "_DW", "_ON", "_UN"
};

// The skin buttons of a launch mode in the order they are created: the file
// and window buttons, then the six play buttons. With a file the three file
// places hold Save Video, Segment and the return button, and Open, Minimise
// and About do not exist.
std::vector<SkinButtonPlace> SkinButtonsFor(LaunchMode mode);

struct DialogTool {
  int tipId;            // string resource of the built-in text
  int control;          // the control it describes, also the tool's id
  const char* textKey;  // key in section [ToolTip] of the language file
  const char* text;     // the built-in text
  LayoutKey place;      // the rectangle it covers
};

// The tooltip tools of a launch mode, in the order they are added. A button's
// tool covers the place the button has in that mode; the time displays cover
// PlayBeginTime, PlayTime and PlayEndTime; the deinterlace choices cover
// their Control regions.
std::vector<DialogTool> DialogToolsFor(LaunchMode mode);

struct PlacedTool {
  DialogTool tool;
  LayoutRect rect;
};
// The tools of a mode with their rectangles taken from the layout.
std::vector<PlacedTool> PlaceTools(LaunchMode mode, const std::function<LayoutRect(const LayoutKey&)>& rectOf);

// Whether a mouse move at (x, y) in the dialog goes on to the tooltip
// control: not while the player waits for an analysis and the pointer is
// over the time display, which then shows the analysis status.
bool RelaysMouseMove(bool analysisPending, const LayoutRect& playTime, int x, int y);

}  // namespace stabilizer
