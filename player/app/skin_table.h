// The player's skin as data: every button of the main window with its
// place, kind, tooltip line and the image file of each state; the language
// command ids with their bitmap folders; the numbered lines of Tooltip.ini
// the main window uses; and the language setting file VYL.ini.
#pragma once

#include <array>
#include <string>

namespace player {

struct SkinButtonLayout {
  int index;
  const char* name;  // empty: an inert picture
  int x, y;
  int kind;
  int tooltipLine;  // -1: none
  // Image files of the states 0 normal, 2 hover, 1 pressed, 3 disabled, in
  // that order (the order the skin is loaded in); null: no image.
  const char* images[4];
};

// Index of the first channel button ("ch01"); channel n is index 5 + n.
constexpr int kFirstChannelButton = 6;
// The main window's buttons in the order they are loaded (channel and hour
// buttons are expanded from their patterns).
const std::array<SkinButtonLayout, 72>& SkinButtons();

// Sliders and markers.
struct SkinSliderLayout {
  const char* knob;
  const char* back;
  int x, y;
};
constexpr SkinSliderLayout kVolumeSlider{"voice_slider.bmp", "voice_bar.bmp", 93, 630};
constexpr SkinSliderLayout kPositionSlider{"slider.bmp", "slider_back.bmp", 88, 713};
constexpr const char* kMarkerAImage = "right.bmp";
constexpr const char* kMarkerBImage = "left.bmp";
constexpr const char* kBackgroundImage = "backbg.JPG";

// Language menu commands, stored in VYL.ini.
constexpr int kLanguageEnglish = 32774;
constexpr int kLanguageTraditionalChinese = 32775;
constexpr int kLanguageTurkish = 32777;
constexpr int kLanguageRussian = 32779;

// The bitmap folder of a language below the program folder ("bmp",
// "TC\bmp", "TUR\bmp", "RUS\bmp"); empty for an unknown id.
std::string LanguageBitmapFolder(int languageId);
// The language's bitmap folder as a path, with `separator` between parts.
std::string LanguageFolderPath(const std::string& programFolder, int languageId, char separator = '\\');
// An image path: the folder, a separator unless it already ends in one, the
// file (whose own backslashes become `separator`).
std::string SkinImagePath(const std::string& folder, const std::string& file, char separator = '\\');

// VYL.ini: the language id as decimal text at the start of the file, padded
// with zero bytes to 10 bytes. Parse reads the first 10 bytes; an unknown
// or unreadable value gives English.
constexpr size_t kLanguageSettingBytes = 10;
constexpr const char* kLanguageSettingFile = "VYL.ini";
int ParseLanguageSetting(const std::string& firstBytes);
std::string FormatLanguageSetting(int languageId);

// Tooltip.ini lines the main window and its dialogs use.
namespace tooltip_line {
constexpr int kPrintMenu = 8;
constexpr int kSnapshotMenu = 10;
constexpr int kOutputMenu = 13;
constexpr int kNoDiskForEventList = 16;
constexpr int kExportNotStarted = 17;
constexpr int kNoCompleteSegment = 18;
constexpr int kEmptyFolderOrEvent = 22;
constexpr int kBackupToolMenu = 30;
constexpr int kEnhancerMenu = 31;
constexpr int kEnglishMenu = 44;
constexpr int kTraditionalChineseMenu = 45;
constexpr int kRussianMenu = 46;
constexpr int kTurkishMenu = 47;
// Messages of our own for failures the user must hear about; the program
// has built-in English texts for them when the line is empty.
constexpr int kSnapshotNotSaved = 60;
constexpr int kSnapshotExtension = 61;
constexpr int kProgramNotStarted = 62;
constexpr int kOutputExtension = 63;
constexpr int kNoPrinter = 64;
constexpr int kDiskNotOpened = 65;
}  // namespace tooltip_line

// Missing-file messages.
constexpr const char* kLanguageSettingMissingText = "Can't Open VYL Setting file";

}  // namespace player
