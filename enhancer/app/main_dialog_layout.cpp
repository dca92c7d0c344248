/*
 * Holds the main dialog's fixed tables and the small functions that interpret them. One table
 * lists the section and key pairs that name rectangles in the layout; the other ties a command id
 * to its bitmaps, its rectangle and its tooltip. The two tables meet through the pair of strings,
 * so a button's place must also be listed among the rectangle keys. The text found under such a
 * key is turned into coordinates by ParseLayoutRect.
 */
#include "enhancer/app/main_dialog_layout.h"

#include <cstdlib>

namespace enhancer {

// The strings are lookup keys, so they must match the layout file's spelling exactly, "PlayPaly"
// included. That key appears here and in kSkinButtons, and both have to change together.
const LayoutKey kLayoutRectKeys[] = {
    {"Logo", "LogoCompany"},
    {"Logo", "LogoAP"},
    {"Main", "OriginalThumb"},
    {"Main", "ImageShow"},
    {"Main", "ThumbList"},
    {"Main", "Thumbnail"},
    {"Main", "PlayTime"},
    {"Main", "PXControl"},
    {"Main", "SliderCtrlBig"},
    {"Main", "SegmentBegin"},
    {"Main", "SegmentEnd"},
    {"Main", "PlayBeginTime"},
    {"Main", "PlayEndTime"},
    {"PlayTool", "PlayBar"},
    {"FileTool", "FileOpen"},
    {"FileTool", "FileSaveImage"},
    {"FileTool", "FileSaveVideo"},
    {"FileTool", "FilePrint"},
    {"FileTool", "FileSegment"},
    {"Main", "WindowExit"},
    {"Main", "WindowMin"},
    {"Main", "WindowAbout"},
    {"ThumbnailList", "ListAdd"},
    {"ThumbnailList", "ListRename"},
    {"ThumbnailList", "ListDelete"},
    {"ThumbnailList", "ListLoad"},
    {"ThumbnailList", "ListSave"},
    {"Zoom", "ZoomIn"},
    {"Zoom", "ZoomOut"},
    {"Zoom", "ZoomReset"},
    {"Zoom", "FullScreen"},
    {"PlayTool", "PlayFirst"},
    {"PlayTool", "PlayPrevious"},
    {"PlayTool", "PlayPause"},
    {"PlayTool", "PlayPaly"},
    {"PlayTool", "PlayNext"},
    {"PlayTool", "PlaySpeedPlay"},
    {"PlayTool", "PlayLast"},
    {"Feature", "Stabilizer"},
};
// Counted here because the header declares the array without a bound, so sizeof cannot work on it
// in other source files.
const size_t kLayoutRectKeyCount = sizeof kLayoutRectKeys / sizeof kLayoutRectKeys[0];

// Row order matters: kButtonsBeforeSlider splits the table by index, so rows 0 to 17 come before
// the slider and row 18, kCommandFirst, starts the play buttons. A row added or moved across that
// point needs the constant adjusted too.
const SkinButtonEntry kSkinButtons[kSkinButtonCount] = {
    {kCommandOpen, "IDB_OPENFILE", {"FileTool", "FileOpen"}, 8008, "IDS_TIP_OPENFILE"},
    {kCommandSaveImage, "IDB_SAVEIMAGE", {"FileTool", "FileSaveImage"}, 8009, "IDS_TIP_SAVEIMAGE"},
    {kCommandSaveVideo, "IDB_SAVEVIDEO", {"FileTool", "FileSaveVideo"}, 8010, "IDS_TIP_SAVEVIDEO"},
    {kCommandPrint, "IDB_PRINT", {"FileTool", "FilePrint"}, 8011, "IDS_TIP_PRINT"},
    {kCommandSegment, "IDB_SEGMENT", {"FileTool", "FileSegment"}, 8012, "IDS_TIP_SEGMENT"},
    {kCommandExit, "IDB_EXIT", {"Main", "WindowExit"}, 8024, "IDS_TIP_EXIT"},
    {kCommandMinimize, "IDB_MINIMIZE", {"Main", "WindowMin"}, 8023, "IDS_TIP_MINIMIZE"},
    {kCommandAbout, "IDB_ABOUT", {"Main", "WindowAbout"}, 8022, "IDS_TIP_ABOUT"},
    {kCommandStabilizer, "IDB_STABILIZER", {"Feature", "Stabilizer"}, 8042, "IDS_TIP_STABILIZER"},
    {kCommandAddSetting, "IDB_ADDSETTING", {"ThumbnailList", "ListAdd"}, 8013, "IDS_TIP_ADDSETTING"},
    {kCommandRename, "IDB_RENAME", {"ThumbnailList", "ListRename"}, 8014, "IDS_TIP_RENAMETHUMB"},
    {kCommandDelete, "IDB_DELETE", {"ThumbnailList", "ListDelete"}, 8015, "IDS_TIP_DELETETHUMB"},
    {kCommandLoadSetting, "IDB_LOADSETTING", {"ThumbnailList", "ListLoad"}, 8016, "IDS_TIP_LOADSETTING"},
    {kCommandSaveSetting, "IDB_SAVESETTING", {"ThumbnailList", "ListSave"}, 8017, "IDS_TIP_SAVESETTING"},
    {kCommandZoomIn, "IDB_ZOOMIN", {"Zoom", "ZoomIn"}, 8018, "IDS_TIP_ZOOMIN"},
    {kCommandZoomOut, "IDB_ZOOMOUT", {"Zoom", "ZoomOut"}, 8019, "IDS_TIP_ZOOMOUT"},
    {kCommandZoomReset, "IDB_ZOOMRESET", {"Zoom", "ZoomReset"}, 8020, "IDS_TIP_ZOOMRESET"},
    {kCommandFullScreen, "IDB_FULLCSCREEN", {"Zoom", "FullScreen"}, 8021, "IDS_TIP_FULLSCREEN"},
    {kCommandFirst, "IDB_PLAY1FIRST", {"PlayTool", "PlayFirst"}, 8001, "IDS_TIP_FIRST"},
    {kCommandPrevious, "IDB_PLAY2PREVIOUS", {"PlayTool", "PlayPrevious"}, 8002, "IDS_TIP_PREVIOUS"},
    {kCommandPause, "IDB_PLAY3PAUSE", {"PlayTool", "PlayPause"}, 8003, "IDS_TIP_PAUSE"},
    {kCommandPlay, "IDB_PLAY4PLAY", {"PlayTool", "PlayPaly"}, 8004, "IDS_TIP_PLAY"},
    {kCommandNext, "IDB_PLAY5NEXT", {"PlayTool", "PlayNext"}, 8005, "IDS_TIP_NEXT"},
    {kCommandSpeedPlay, "IDB_PLAY6FASTPLAY", {"PlayTool", "PlaySpeedPlay"}, 8006, "IDS_TIP_SPEEDPLAY"},
    {kCommandLast, "IDB_PLAY7LAST", {"PlayTool", "PlayLast"}, 8007, "IDS_TIP_LAST"},
};
static_assert(sizeof kSkinButtons / sizeof kSkinButtons[0] == kSkinButtonCount, "25 buttons");

// Searches by id because the rows are not sorted by it. The result points into the static table
// and must not be freed; an id without a button, such as kIdPositionSlider, gives nullptr.
const SkinButtonEntry* FindSkinButton(unsigned id) {
  for (const SkinButtonEntry& b : kSkinButtons) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

bool IsFileControl(unsigned id) {
  switch (id) {
    case kCommandStabilizer:
    case kCommandSaveImage:
    case kCommandSaveVideo:
    case kCommandPrint:
    case kCommandSegment:
    case kCommandAddSetting:
    case kCommandLoadSetting:
    case kCommandZoomIn:
    case kCommandZoomOut:
    case kCommandZoomReset:
    case kCommandFullScreen:
    case kIdPositionSlider:
      return true;
    default:
      // Covers the seven play commands, 1008 to 1014, as one range. It relies on their ids staying
      // contiguous: an unrelated command numbered between them would count as a file control as
      // well.
      return id >= kCommandFirst && id <= kCommandLast;
  }
}

// Splits at commas and converts up to four parts; anything after the fourth is ignored.
// "10,20,,40" gives 10, 20, 0, 40, and "12,5x" gives 12, 5, 0, 0. An empty value leaves rect as it
// was, so a caller's default survives.
bool ParseLayoutRect(const std::string& value, ViewRect* rect) {
  if (value.empty()) return false;
  int numbers[4] = {0, 0, 0, 0};
  size_t at = 0;
  // After a trailing comma, at equals the size; substr still accepts that position and yields an
  // empty part, which reads as 0.
  for (int i = 0; i < 4 && at <= value.size(); ++i) {
    const size_t comma = value.find(',', at);
    const std::string part = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    numbers[i] = static_cast<int>(std::strtol(part.c_str(), nullptr, 10));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  *rect = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return true;
}

}  // namespace enhancer
