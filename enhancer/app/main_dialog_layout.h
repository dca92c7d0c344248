// The main dialog's layout file "QNlayout.bin" and its command table: every
// key the dialog reads (in reading order), the 25 skin buttons with their
// command ids, bitmap stems, layout keys and tooltips, and the parsing of a
// rectangle value "left,top,right,bottom".
#pragma once

#include <cstddef>
#include <string>

#include "enhancer/app/video_view_model.h"

namespace enhancer {

constexpr const char* kLayoutFileName = "QNlayout.bin";

// Command ids of the main dialog.
enum MainDialogCommand : unsigned {
  kCommandOpen = 1000,
  kCommandSaveImage = 1001,
  kCommandSaveVideo = 1002,
  kCommandPrint = 1003,
  kCommandExit = 1004,
  kCommandMinimize = 1005,
  kCommandSegment = 1006,
  kCommandAbout = 1007,
  kCommandFirst = 1008,
  kCommandPrevious = 1009,
  kCommandPause = 1010,
  kCommandPlay = 1011,
  kCommandNext = 1012,
  kCommandSpeedPlay = 1013,
  kCommandLast = 1014,
  kCommandAddSetting = 1015,
  kCommandDelete = 1016,
  kCommandRename = 1017,
  kCommandLoadSetting = 1018,
  kCommandSaveSetting = 1019,
  kCommandZoomIn = 1020,
  kCommandZoomOut = 1021,
  kCommandZoomReset = 1022,
  kCommandFullScreen = 1023,
  kCommandStabilizer = 1029,
};

// Controls and tooltip tools that are not buttons.
constexpr unsigned kIdOriginalThumb = 1025;
constexpr unsigned kIdThumbList = 1026;
constexpr unsigned kIdPlayTime = 1027;
constexpr unsigned kIdPositionSlider = 1028;
constexpr unsigned kIdPlayBeginTime = 1030;
constexpr unsigned kIdPlayEndTime = 1031;

struct LayoutKey {
  const char* section;
  const char* key;
};

// Every rectangle key, in the order the dialog reads them.
extern const LayoutKey kLayoutRectKeys[];
extern const size_t kLayoutRectKeyCount;

struct SkinButtonEntry {
  unsigned id;
  const char* stem;  // bitmaps stem + "_UP", "_DW", "_ON", "_UN"
  LayoutKey place;
  unsigned tooltipId;
  const char* tooltipKey;
};

// The buttons in the order they are created (the slider comes between the
// first 18 and the seven play buttons).
constexpr size_t kSkinButtonCount = 25;
extern const SkinButtonEntry kSkinButtons[kSkinButtonCount];
constexpr size_t kButtonsBeforeSlider = 18;

const SkinButtonEntry* FindSkinButton(unsigned id);

// Buttons that a file must be open for (with the slider), and the settings
// buttons that start disabled.
bool IsFileControl(unsigned id);

// "l,t,r,b": a missing number reads as 0; a value that is not a number up to
// its comma reads as its leading digits (0 without any). False for an empty
// value (the key is missing).
bool ParseLayoutRect(const std::string& value, ViewRect* rect);

}  // namespace enhancer
