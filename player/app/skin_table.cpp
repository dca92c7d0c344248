/*
 * Builds the main window's button table in code and turns language ids and file names into skin
 * paths. SkinButtons hands out one table, filled by MakeTable on the first call; the channel and
 * hour entries are generated from patterns whose text lives in a static PatternTexts, since the
 * table holds bare pointers. LanguageBitmapFolder decides which ids are known: LanguageFolderPath
 * and ParseLanguageSetting both take its empty result as unknown. FormatLanguageSetting produces
 * the text that ParseLanguageSetting reads back.
 */
#include "player/app/skin_table.h"

#include <cstdio>
#include <cstdlib>

namespace player {

namespace {

// Names and image files of the channel and hour buttons, made once.
struct PatternTexts {
  // The buffers must hold the longest text plus its terminator: "hour23" takes 7 of 8 bytes and
  // "channel\xchannel16.bmp" 23 of 32. snprintf would cut a longer name silently, leaving a wrong
  // file name.
  std::array<std::array<char, 8>, 16> channelNames{};
  std::array<std::array<std::array<char, 32>, 4>, 16> channelImages{};
  std::array<std::array<char, 8>, 24> hourNames{};
  std::array<std::array<std::array<char, 32>, 4>, 24> hourImages{};

  PatternTexts() {
    for (int n = 1; n <= 16; ++n) {
      // Slots follow the layout's image order, not the state numbers: the x file in slot 1 is for
      // hover, the y file in slot 2 for pressed.
      auto& img = channelImages[n - 1];
      std::snprintf(channelNames[n - 1].data(), 8, "ch%02d", n);
      std::snprintf(img[0].data(), 32, "channel\\channel%02d.bmp", n);
      std::snprintf(img[1].data(), 32, "channel\\xchannel%02d.bmp", n);
      std::snprintf(img[2].data(), 32, "channel\\ychannel%02d.bmp", n);
      std::snprintf(img[3].data(), 32, "channel\\uchannel%02d.bmp", n);
    }
    for (int h = 0; h < 24; ++h) {
      auto& img = hourImages[h];
      std::snprintf(hourNames[h].data(), 8, "hour%02d", h);
      // Normal and disabled share one picture, so a disabled hour button looks like a normal one.
      std::snprintf(img[0].data(), 32, "small\\%02d-un.bmp", h);
      std::snprintf(img[1].data(), 32, "small\\xselect%02d.bmp", h);
      std::snprintf(img[2].data(), 32, "small\\xxselect%02d.bmp", h);
      std::snprintf(img[3].data(), 32, "small\\%02d-un.bmp", h);
    }
  }
};

std::array<SkinButtonLayout, 72> MakeTable() {
  // Static because the entries point into these buffers; a plain local would leave the names and
  // images of 40 buttons dangling once the function returns.
  static const PatternTexts texts;
  std::array<SkinButtonLayout, 72> t{};
  size_t i = 0;
  // Places entries in call order with no bounds check. The calls below keep each entry's index
  // equal to its position, 0 to 71, so a new button needs a larger array, and renumbered
  // successors unless it goes last.
  auto add = [&](const SkinButtonLayout& s) { t[i++] = s; };
  add({0, "One Division", 97, 650, 1, 35, {"01View0.bmp", "01View2.bmp", "01View1.bmp", "01View0.bmp"}});
  add({1, "Four Division", 141, 650, 1, 36, {"04View0.bmp", "04View2.bmp", "04View1.bmp", "04View0.bmp"}});
  add({2, "Sixteen Division", 229, 650, 1, 40, {"16View0.bmp", "16View2.bmp", "16View1.bmp", "16View0.bmp"}});
  add({3, "Eight Division", 273, 650, 1, 37, {"08View0.bmp", "08View2.bmp", "08View1.bmp", "08View0.bmp"}});
  // Indices do not run left to right: button 4 sits at x 185, between button 1 at 141 and button 2
  // at 229.
  add({4, "Nine Division", 185, 650, 1, 38, {"09View0.bmp", "09View2.bmp", "09View1.bmp", "09View0.bmp"}});
  add({5, "Thirteen Division", 317, 650, 1, 39, {"13View0.bmp", "13View2.bmp", "13View1.bmp", "13View0.bmp"}});
  for (int n = 1; n <= 16; ++n) {
    const auto& img = texts.channelImages[n - 1];
    // Channel 1 gets index 6 and y 240, channel 16 index 21 and y 600.
    add({kFirstChannelButton + n - 1,
         texts.channelNames[n - 1].data(),
         834,
         240 + 24 * (n - 1),
         1,
         -1,
         {img[0].data(), img[1].data(), img[2].data(), img[3].data()}});
  }
  add({22, "power", 10, 680, 1, 0, {"power.bmp", "power_3.bmp", "power_4.bmp", "power_2.bmp"}});
  add({23,
       "open file",
       899,
       668,
       1,
       28,
       {"pb_OpenFile0.bmp", "pb_OpenFile3.bmp", "pb_OpenFile4.bmp", "pb_OpenFile2.bmp"}});
  const char* inert[] = {"isearch2.bmp", "esearch2.bmp", "findnext2.bmp", "vsearch2.bmp", "bookmark2.bmp"};
  const int inertY[] = {76, 115, 155, 222, 262};
  // These take indices 24 to 28; their null slots mean there is no picture for hover, pressed or
  // disabled.
  for (int k = 0; k < 5; ++k) add({24 + k, "", 898, inertY[k], 0, -1, {inert[k], nullptr, nullptr, nullptr}});
  add({29, "date", 855, 668, 1, 48, {"p_date0.bmp", "p_date3.bmp", "p_date4.bmp", "p_date2.bmp"}});
  add({30, "advance", 898, 459, 1, 42, {"advanced1.bmp", "advanced3.bmp", "advanced4.bmp", "advanced2.bmp"}});
  add({31,
       "watermark",
       20,
       625,
       1,
       32,
       {"pb_Watermark0.bmp", "pb_Watermark3.bmp", "pb_Watermark4.bmp", "pb_Watermark0.bmp"}});
  add({32, "list", 898, 301, 1, 2, {"pb_eventlog0.bmp", "pb_eventlog3.bmp", "pb_eventlog4.bmp", "pb_eventlog0.bmp"}});
  add({33, "prev", 474, 668, 1, 3, {"play2.bmp", "play2_3.bmp", "play2_4.bmp", "play2_2.bmp"}});
  add({34, "rewind", 563, 668, 1, 4, {"play4.bmp", "play4_3.bmp", "play4_4.bmp", "play4_2.bmp"}});
  add({35, "pause", 607, 668, 1, 5, {"play5.bmp", "play5_3.bmp", "play5_4.bmp", "play5_2.bmp"}});
  add({36, "play", 651, 668, 1, 6, {"play6.bmp", "play6_3.bmp", "play6_4.bmp", "play6_2.bmp"}});
  add({37, "next", 740, 668, 1, 7, {"play8.bmp", "play8_3.bmp", "play8_4.bmp", "play8_2.bmp"}});
  add({38, "begin", 430, 668, 1, 33, {"play1.bmp", "play1_3.bmp", "play1_4.bmp", "play1_2.bmp"}});
  add({39, "end", 784, 668, 1, 34, {"play9.bmp", "play9_3.bmp", "play9_4.bmp", "play9_2.bmp"}});
  add({40, "slow", 519, 668, 1, 11, {"play3.bmp", "play3_3.bmp", "play3_4.bmp", "play3_2.bmp"}});
  add({41, "fast", 696, 668, 1, 12, {"play7.bmp", "play7_3.bmp", "play7_4.bmp", "play7_2.bmp"}});
  add({42, "export", 898, 419, 1, 41, {"pb_export0.bmp", "pb_export3.bmp", "pb_export4.bmp", "pb_export2.bmp"}});
  add({43, "segment", 898, 380, 1, 14, {"segment.bmp", "segment_3.bmp", "segment_4.bmp", "segment_2.bmp"}});
  add({44, "sound", 60, 625, 2, 15, {"voice_1.bmp", "voice_2.bmp", "voice_3.bmp", "voice_1.bmp"}});
  add({45,
       "full screen",
       898,
       340,
       1,
       29,
       {"fullscreen.bmp", "fullscreen_3.bmp", "fullscreen_4.bmp", "fullscreen_2.bmp"}});
  add({46, "language", 898, 499, 1, 43, {"Languages.bmp", "Languages3.bmp", "Languages4.bmp", "Languages2.bmp"}});
  for (int h = 0; h < 24; ++h) {
    const auto& img = texts.hourImages[h];
    // Hour 0 gets index 47 and x 101, hour 23 index 70 and x 814.
    add({47 + h,
         texts.hourNames[h].data(),
         101 + 31 * h,
         742,
         0,
         -1,
         {img[0].data(), img[1].data(), img[2].data(), img[3].data()}});
  }
  add({71, "logo", 865, 12, 0, -1, {"quelmar.bmp", nullptr, nullptr, nullptr}});
  return t;
}

}  // namespace

const std::array<SkinButtonLayout, 72>& SkinButtons() {
  // Initialised once, even with concurrent first calls. Copying the array out of MakeTable is
  // harmless, because its pointers lead to static text and not into the array.
  static const std::array<SkinButtonLayout, 72> table = MakeTable();
  return table;
}

std::string LanguageBitmapFolder(int languageId) {
  switch (languageId) {
    case kLanguageEnglish:
      return "bmp";
    case kLanguageTraditionalChinese:
      return "TC\\bmp";
    case kLanguageTurkish:
      return "TUR\\bmp";
    case kLanguageRussian:
      return "RUS\\bmp";
    default:
      return {};
  }
}

std::string SkinImagePath(const std::string& folder, const std::string& file, char separator) {
  std::string path = folder;
  // An empty folder gets no separator, so the result stays a relative path instead of starting at
  // the root.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += separator;
  // Only the file part is converted: folder "/opt/player" with file "TC\bmp" and separator '/'
  // gives "/opt/player/TC/bmp", while backslashes inside the folder stay.
  for (char c : file) path += c == '\\' ? separator : c;
  return path;
}

std::string LanguageFolderPath(const std::string& programFolder, int languageId, char separator) {
  const std::string folder = LanguageBitmapFolder(languageId);
  // Without this test an unknown id would yield the program folder itself, which a caller could
  // not tell from a real bitmap folder.
  return folder.empty() ? std::string() : SkinImagePath(programFolder, folder, separator);
}

int ParseLanguageSetting(const std::string& firstBytes) {
  // Input shorter than ten bytes is accepted too; an empty one ends as English.
  const std::string head = firstBytes.substr(0, kLanguageSettingBytes);
  // Decimal digits at the start, as the file is written; anything else is English.
  size_t n = 0;
  while (n < head.size() && head[n] == ' ') ++n;
  const size_t start = n;
  while (n < head.size() && head[n] >= '0' && head[n] <= '9') ++n;
  if (n == start) return kLanguageEnglish;
  // The digit run ends at the padding: "32775" followed by five zero bytes gives 32775.
  const long id = std::strtol(head.substr(start, n - start).c_str(), nullptr, 10);
  // A number without a folder counts as unknown, so 32776 becomes 32774, English.
  return LanguageBitmapFolder(static_cast<int>(id)).empty() ? kLanguageEnglish : static_cast<int>(id);
}

std::string FormatLanguageSetting(int languageId) {
  std::string text = std::to_string(languageId);
  // Adds five zero bytes to "32774". resize would also cut a text longer than ten characters,
  // which the five-digit language ids do not reach.
  text.resize(kLanguageSettingBytes, '\0');
  return text;
}

}  // namespace player
