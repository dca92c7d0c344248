/*
 * Table-driven rules that turn clicks on the panel into changes of a FilterSettings block. A
 * control id is looked up to give an adjustment and a step, and the step is then applied to the
 * matching field within the table's bounds. The deinterlace functions keep the button checks and
 * the stored mode in agreement. No state is held here: the caller owns the settings and the button
 * record.
 */
#include "imgproc/panel_rules.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace imgproc {
namespace {

// Rows must stand in the order of the Adjustment enumerators, because ControlsOf uses the
// enumerator's value as the index.
const AdjustmentControls kControls[kAdjustmentCount] = {
    {Adjustment::kBrightness, kIdBrightnessSlider, kIdBrightnessMinus, kIdBrightnessPlus, kIdBrightnessEdit, -100, 100,
     0, "Brighness", "EditB", "LArrowB", "RArrowB", "IDB_SLIDERBRIGHTNESS"},
    {Adjustment::kContrast, kIdContrastSlider, kIdContrastMinus, kIdContrastPlus, kIdContrastEdit, -100, 100, 0,
     "Contrast", "EditC", "LArrowC", "RArrowC", "IDB_SLIDERCONTRAST"},
    {Adjustment::kSaturation, kIdSaturationSlider, kIdSaturationMinus, kIdSaturationPlus, kIdSaturationEdit, -100, 100,
     0, "Saturation", "EditS", "LArrowS", "RArrowS", "IDB_SLIDERSATURATION"},
    {Adjustment::kHue, kIdHueSlider, kIdHueMinus, kIdHuePlus, kIdHueEdit, -180, 180, 0, "Hue", "EditH", "LArrowH",
     "RArrowH", "IDB_SLIDERHUE"},
    {Adjustment::kGamma, kIdGammaSlider, kIdGammaMinus, kIdGammaPlus, kIdGammaEdit, 1, 50, 10, "Gamma", "EditG",
     "LArrowG", "RArrowG", "IDB_SLIDERGAMMA"},
};

// Chooses the member by name, since the enum puts saturation before hue while the settings block
// stores hue first; an offset computed from the enum would swap the two.
int32_t* FieldOf(FilterSettings* s, Adjustment a) {
  switch (a) {
    case Adjustment::kBrightness:
      return &s->brightness;
    case Adjustment::kContrast:
      return &s->contrast;
    case Adjustment::kSaturation:
      return &s->saturation;
    case Adjustment::kHue:
      return &s->hue;
    case Adjustment::kGamma:
      break;
  }
  return &s->gamma;
}

}  // namespace

const AdjustmentControls& ControlsOf(Adjustment adjustment) { return kControls[static_cast<int>(adjustment)]; }

// The outputs are written only on a match. A slider reports step 0, which StepValue refuses, so a
// slider's new position has to go through SetValue instead.
bool AdjustmentOfControl(int id, Adjustment* adjustment, int* step) {
  for (const AdjustmentControls& c : kControls) {
    if (id == c.slider || id == c.minus || id == c.plus) {
      *adjustment = c.adjustment;
      *step = id == c.minus ? -1 : id == c.plus ? 1 : 0;
      return true;
    }
  }
  return false;
}

int ValueOf(const FilterSettings& settings, Adjustment adjustment) {
  // The cast only lets FieldOf serve reads as well; nothing is written through the pointer.
  return *FieldOf(const_cast<FilterSettings*>(&settings), adjustment);
}

// Stores the value without a range check, unlike StepValue, so the caller must keep it within the
// table's bounds.
void SetValue(FilterSettings* settings, Adjustment adjustment, int value) { *FieldOf(settings, adjustment) = value; }

bool StepValue(FilterSettings* settings, Adjustment adjustment, int step) {
  const AdjustmentControls& c = ControlsOf(adjustment);
  int32_t* field = FieldOf(settings, adjustment);
  // Added in 64 bits so that a field near the int32_t limits cannot overflow before the bounds are
  // tested. Brightness 100 plus 1 gives 101, which is refused.
  const int64_t next = int64_t(*field) + step;
  if (step == 0 || next < c.minimum || next > c.maximum) return false;
  *field = static_cast<int32_t>(next);
  return true;
}

std::string ValueText(Adjustment adjustment, int value) {
  char text[32];
  if (adjustment == Adjustment::kGamma) {
    std::snprintf(text, sizeof text, "%.1f", value * 0.1);
  } else {
    std::snprintf(text, sizeof text, "%d", value);
  }
  return text;
}

void DeinterlaceBoxClicked(DeinterlaceButtons* buttons, FilterSettings* settings) {
  settings->deinterlaceOn = buttons->box ? 1 : 0;
  if (!buttons->box) return;  // the mode buttons are only disabled; the chosen mode stays
  if (!buttons->bob && !buttons->greedy) buttons->bob = true;
  // BOB wins if both checks are set.
  settings->deinterlaceMode = buttons->bob ? 1 : 2;
}

// Any mode other than 1 counts as Greedy, so exactly one check is set afterwards. Whether
// deinterlacing is on stays as it was.
void DeinterlaceModeClicked(int mode, DeinterlaceButtons* buttons, FilterSettings* settings) {
  buttons->bob = mode == 1;
  buttons->greedy = mode != 1;
  settings->deinterlaceMode = static_cast<int16_t>(mode == 1 ? 1 : 2);
}

// "10,20" gives left 10, top 20 and zeros for the rest, and still returns true; numbers after the
// fourth are ignored.
bool ParseLayoutRect(const std::string& value, PanelRect* rect) {
  *rect = PanelRect();
  if (value.empty()) return false;
  int numbers[4] = {0, 0, 0, 0};
  const char* p = value.c_str();
  for (int i = 0; i < 4 && *p != '\0'; ++i) {
    const long long n = std::strtoll(p, nullptr, 10);
    // Clamped before narrowing, so 3000000000 becomes 2147483647 instead of wrapping to a negative
    // number.
    numbers[i] = static_cast<int>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
    while (*p != '\0' && *p != ',') ++p;
    // Stepping over a single comma keeps empty fields in place: ",5" reads as left 0, top 5.
    if (*p == ',') ++p;
  }
  *rect = PanelRect{numbers[0], numbers[1], numbers[2], numbers[3]};
  return true;
}

}  // namespace imgproc
