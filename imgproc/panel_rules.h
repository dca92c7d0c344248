// The filter panel's rules, apart from its windows: which control changes which
// adjustment and within which bounds, how values are shown, how the
// deinterlace box and its two mode buttons change the settings, when the
// filter list takes another element, and how a layout value is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imgproc/plugin_protocol.h"

namespace imgproc {

// Control ids of the panel (dialog template 201 and the controls made on it).
enum PanelControlId : int {
  kIdNoiseReduce = 1000,
  kIdGray = 1007,
  kIdBrightnessSlider = 1008,
  kIdContrastSlider = 1009,
  kIdSaturationSlider = 1010,
  kIdHueSlider = 1011,
  kIdGammaSlider = 1012,
  kIdBrightnessEdit = 1013,
  kIdContrastEdit = 1014,
  kIdSaturationEdit = 1015,
  kIdHueEdit = 1016,
  kIdGammaEdit = 1017,
  kIdDefault = 1019,
  kIdNormalize = 1020,
  kIdEqualize = 1021,
  kIdSharpen = 1022,
  kIdDeinterlace = 1024,
  kIdUndo = 1028,
  kIdBrightnessMinus = 1031,
  kIdBrightnessPlus = 1032,
  kIdContrastMinus = 1033,
  kIdContrastPlus = 1034,
  kIdSaturationMinus = 1035,
  kIdSaturationPlus = 1036,
  kIdHueMinus = 1037,
  kIdHuePlus = 1038,
  kIdGammaMinus = 1039,
  kIdGammaPlus = 1040,
  kIdFilterList = 2000,
  kIdBob = 2002,
  kIdGreedy = 2003,
};

constexpr int kPanelDialogId = 201;
// The panel adds no element beyond this many (a list from the host may be longer).
constexpr size_t kPanelFilterLimit = 8;

// The five adjustments with a slider, in the panel's order.
enum class Adjustment { kBrightness, kContrast, kSaturation, kHue, kGamma };
constexpr int kAdjustmentCount = 5;

struct AdjustmentControls {
  Adjustment adjustment;
  int slider;   // slider id
  int minus;    // - button id
  int plus;     // + button id
  int edit;     // id of the template's number edit (the value text's tooltip id)
  int minimum;  // slider range and bounds of the -/+ buttons
  int maximum;
  int neutral;        // slider position at start
  const char* track;  // layout key of the slider and its track bitmap ("Brighness" as the layout file spells it)
  const char* text;   // layout key of the value text
  const char* minusKey;
  const char* plusKey;
  const char* trackBitmap;
};

// The table of the five, indexed by Adjustment.
const AdjustmentControls& ControlsOf(Adjustment adjustment);
// The adjustment whose slider, - or + button has this id; false when none.
bool AdjustmentOfControl(int id, Adjustment* adjustment, int* step);

int ValueOf(const FilterSettings& settings, Adjustment adjustment);
void SetValue(FilterSettings* settings, Adjustment adjustment, int value);
// One step of a -/+ button: false (nothing changed) at the bound.
bool StepValue(FilterSettings* settings, Adjustment adjustment, int step);
// The value text: "%d", gamma as tenths "%.1f" ("1.0" at 10).
std::string ValueText(Adjustment adjustment, int value);

// The deinterlace box and its mode buttons (BOB = mode 1, Greedy = mode 2).
struct DeinterlaceButtons {
  bool box = false;     // the box's check
  bool bob = false;     // BOB's check
  bool greedy = false;  // Greedy's check
};
// The box was clicked (its check already toggled): sets deinterlaceOn from the
// box; ticking it with no mode chosen chooses BOB. Unticking keeps the chosen
// mode button and the stored mode, so ticking again brings the same mode back.
void DeinterlaceBoxClicked(DeinterlaceButtons* buttons, FilterSettings* settings);
// A mode button was clicked.
void DeinterlaceModeClicked(int mode, DeinterlaceButtons* buttons, FilterSettings* settings);

// Whether Sharpen or Noise Reduce may add one more element to a list holding
// `elements` (counted in the list itself, not in the rows shown).
inline bool FilterListHasRoom(size_t elements) { return elements < kPanelFilterLimit; }

struct PanelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};
// A layout value "left,top,right,bottom": missing numbers are 0. False (and an
// empty rectangle) for an empty value.
bool ParseLayoutRect(const std::string& value, PanelRect* rect);

}  // namespace imgproc
