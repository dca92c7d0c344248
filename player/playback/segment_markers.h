// SegmentMarkers: the A-B segment of a playback engine. The A-B button walks
// through three states (nothing set, A set, A and B set); a B too close to A
// is refused with a message, a B before A swaps the ends. The markers on the
// position slider follow. `Position` is the engine's own: index seconds for
// the recorder disk, a FILETIME for the record folder.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/playback/playback_seams.h"

namespace player {

template <typename Position>
class SegmentMarkers {
 public:
  // What a press of the button did.
  enum class Press { SetA, SetB, Swapped, TooShort, Cleared };
  // The tooltip line shown when B would be too close to A.
  static constexpr int kTooShortLine = 20;

  bool HasA() const { return hasA_; }
  bool HasB() const { return hasB_; }
  // Both ends are set: playback loops between them. Read by the timer ticks.
  bool IsSet() const { return set_; }
  Position A() const { return a_; }
  Position B() const { return b_; }

  // Unsets both ends and clears the slider's markers (a source is opened).
  void Reset(IPlayerPanel* panel) {
    hasA_ = hasB_ = false;
    set_ = false;
    markerAOffset_ = 0;
    if (panel) panel->ClearMarkers();
  }

  // The A-B button at `current`. `distanceFromA(current, a)` is current - A
  // in the engine's unit; a B needs more than `minDistance` either way.
  template <typename Distance>
  Press Toggle(Position current, Distance distanceFromA, int64_t minDistance, IPlayerPanel* panel) {
    const int knob = panel ? panel->GetKnobOffset() : 0;
    if (!hasA_) {
      a_ = current;
      hasA_ = true;
      if (panel) panel->SetMarkerA(knob);
      markerAOffset_ = knob;
      set_ = false;
      return Press::SetA;
    }
    if (hasB_) {
      Reset(panel);
      return Press::Cleared;
    }
    const int64_t d = distanceFromA(current, a_);
    if (d > minDistance) {
      b_ = current;
      hasB_ = true;
      if (panel) panel->SetMarkerB(knob);
      set_ = true;
      return Press::SetB;
    }
    if (d < -minDistance) {
      // B before A: the old A becomes B, and its marker moves with it.
      b_ = a_;
      a_ = current;
      hasB_ = true;
      if (panel) {
        panel->ClearMarkers();
        panel->SetMarkerB(markerAOffset_);
        panel->SetMarkerA(knob);
      }
      markerAOffset_ = knob;
      set_ = true;
      return Press::Swapped;
    }
    if (panel) panel->ShowTooltipLine(kTooShortLine);
    return Press::TooShort;
  }

 private:
  Position a_{};
  Position b_{};
  bool hasA_ = false;
  bool hasB_ = false;
  std::atomic<bool> set_{false};
  int markerAOffset_ = 0;  // where the A marker was put on the slider
};

}  // namespace player
