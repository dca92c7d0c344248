/*
 * Draws the skin on the attached window from the images and positions held in state_. Attach
 * supplies the window handle, and the loading calls fill state_ from a skin folder. Repaint then
 * builds the whole picture in memory and copies it out in one step, while DrawButton and
 * DrawSlider refresh single parts in between. Slider drawing and the release of the cached slider
 * surfaces share the knob lock of state_.
 */
#include "player/app/win32/skin_panel.h"

#include <mutex>

#include "player/app/skin_table.h"

namespace player {

CSkinPanel::~CSkinPanel() {
  // Waits for a slider draw that holds the lock, so the handle is not cleared in the middle of it.
  std::lock_guard<std::recursive_mutex> guard(state_.KnobLock());
  window_ = nullptr;
}

void CSkinPanel::Attach(framework::CWnd* window) {
  owner_ = window;
  // A null window detaches the panel: the handle becomes null and no tooltip is created.
  window_ = window ? window->GetSafeHwnd() : nullptr;
  // Without a tooltip window, tooltips are skipped.
  if (window && !tooltip_.GetSafeHwnd()) tooltip_.Create(window);
}

void CSkinPanel::Clear() {
  state_.Clear();
  // DrawSlider uses these surfaces under the same lock, so they cannot be freed while it is
  // drawing into them.
  std::lock_guard<std::recursive_mutex> guard(state_.KnobLock());
  positionSurface_.reset();
  volumeSurface_.reset();
  tooltip_.DestroyWindow();
}

bool CSkinPanel::SetBackground(const std::string& folder, const std::string& file) {
  return state_.SetBackground(SkinImagePath(folder, file));
}

bool CSkinPanel::AddButton(const std::string& folder, const std::string& file, int index, int imageState,
                           const char* tooltip, int kind, const char* name, int x, int y) {
  return state_.AddButton(SkinImagePath(folder, file), index, imageState, tooltip, kind, name, x, y);
}

bool CSkinPanel::LoadPositionSlider(const std::string& folder, const std::string& knob, const std::string& back, int x,
                                    int y) {
  return state_.LoadSlider(SliderKind::Position, SkinImagePath(folder, knob), SkinImagePath(folder, back), x, y);
}

bool CSkinPanel::LoadVolumeSlider(const std::string& folder, const std::string& knob, const std::string& back, int x,
                                  int y) {
  return state_.LoadSlider(SliderKind::Volume, SkinImagePath(folder, knob), SkinImagePath(folder, back), x, y);
}

bool CSkinPanel::LoadMarkers(const std::string& folder, const std::string& a, const std::string& b) {
  return state_.LoadMarkers(SkinImagePath(folder, a), SkinImagePath(folder, b));
}

int CSkinPanel::SliderRange(SliderKind which) const {
  std::lock_guard<std::recursive_mutex> guard(state_.KnobLock());
  const SkinSlider& s = state_.Slider(which);
  // A slider without a range reports 0, so callers must check before dividing by the result.
  return s.HasRange() ? s.Range() : 0;
}

void CSkinPanel::DrawButton(const TBitmap& image, int x, int y) {
  framework::ClientDc dc(window_);
  if (dc) image.DrawKeyedAt(dc, x, y);
}

framework::MemoryDc* CSkinPanel::SliderSurface(HDC windowDc, const SkinSlider& slider) {
  // The slider is recognised by its address, so pass the reference held by state_; a copy of the
  // position slider would be given the volume surface.
  const bool position = &slider == &state_.Slider(SliderKind::Position);
  std::unique_ptr<framework::MemoryDc>& surface = position ? positionSurface_ : volumeSurface_;
  SIZE& size = position ? positionSurfaceSize_ : volumeSurfaceSize_;
  const int w = slider.back->Width(), h = slider.back->Height();
  // The surface is kept between draws and made again when the back image changes size, as after
  // loading another skin.
  if (!surface || size.cx != w || size.cy != h) {
    auto made = std::make_unique<framework::MemoryDc>(windowDc, framework::Bitmap::Compatible(windowDc, w, h));
    // On failure the previous surface and its recorded size stay as they were, still matching each
    // other.
    if (!made->HasBitmap()) return nullptr;
    surface = std::move(made);
    size = SIZE{w, h};
  }
  return surface.get();
}

void CSkinPanel::ComposeSlider(HDC dc, int left, int top, const SkinSlider& slider, bool withMarkers) {
  slider.back->DrawAt(dc, left, top);
  // A negative centre means the knob has no place yet, so the back is drawn alone.
  if (slider.centre >= 0) slider.knob->DrawKeyedAt(dc, left + slider.KnobLeft(), top);
  if (!withMarkers) return;
  const int a = state_.MarkerA(), b = state_.MarkerB();
  const TBitmap* ma = state_.MarkerAImage();
  const TBitmap* mb = state_.MarkerBImage();
  if (state_.MarkerShown(a, ma)) ma->DrawKeyedAt(dc, left + state_.MarkerLeft(a, ma), top);
  if (state_.MarkerShown(b, mb)) mb->DrawKeyedAt(dc, left + state_.MarkerLeft(b, mb), top);
}

// The marker offsets count from the slider's left edge, and a null marker is left out. Back, knob
// and markers are put together off screen and copied once, so the window does not flicker while
// the knob moves.
void CSkinPanel::DrawSlider(const SkinSlider& slider, const TBitmap* markerA, int markerALeft, const TBitmap* markerB,
                            int markerBLeft) {
  // Called with the knob lock held.
  framework::ClientDc windowDc(window_);
  if (!windowDc) return;
  framework::MemoryDc* surface = SliderSurface(windowDc, slider);
  if (!surface) return;
  // The surface holds just the slider, so drawing starts at 0. With the slider at x 100 and
  // KnobLeft 30, the knob goes to 30 here and reaches the window at 130.
  slider.back->DrawAt(*surface, 0, 0);
  slider.knob->DrawKeyedAt(*surface, slider.KnobLeft(), 0);
  if (markerA) markerA->DrawKeyedAt(*surface, markerALeft, 0);
  if (markerB) markerB->DrawKeyedAt(*surface, markerBLeft, 0);
  ::BitBlt(windowDc, slider.x, slider.y, slider.back->Width(), slider.back->Height(), *surface, 0, 0, SRCCOPY);
}

void CSkinPanel::Repaint(HDC target) {
  if (!Bound()) return;
  const TBitmap* background = state_.Background();
  framework::ClientDc windowDc(window_);
  if (!windowDc) return;
  // A null target means the window itself; the memory bitmap is made to match the window in either
  // case.
  HDC out = target ? target : windowDc.Get();
  if (!background) {
    RECT client;
    ::GetClientRect(window_, &client);
    ::FillRect(out, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  framework::MemoryDc memory(windowDc,
                             framework::Bitmap::Compatible(windowDc, background->Width(), background->Height()));
  if (!memory.HasBitmap()) return;
  background->DrawAt(memory, 0, 0);
  for (int i = 0; i < state_.Count(); ++i) {
    const SkinButton& b = state_.Button(i);
    if (const TBitmap* image = b.Image(b.state)) image->DrawKeyedAt(memory, b.left, b.top);
  }
  {
    // The lock covers both sliders, so a knob or marker moved on a timer thread cannot change
    // halfway through composing them.
    std::lock_guard<std::recursive_mutex> guard(state_.KnobLock());
    const SkinSlider& position = state_.Slider(SliderKind::Position);
    const SkinSlider& volume = state_.Slider(SliderKind::Volume);
    if (position.Loaded()) ComposeSlider(memory, position.x, position.y, position, true);
    if (volume.Loaded()) ComposeSlider(memory, volume.x, volume.y, volume, false);
  }
  ::BitBlt(out, 0, 0, background->Width(), background->Height(), memory, 0, 0, SRCCOPY);
}

void CSkinPanel::ShowTip(const std::string& text, int x, int y) {
  if (!tooltip_.GetSafeHwnd() || !window_) return;
  RECT window;
  ::GetWindowRect(window_, &window);
  // Offsets count from the window's outer top left corner: with the window at 200, 100, a tip at
  // 30, 40 appears at screen position 230, 140.
  tooltip_.ShowAt(text, window.left + x, window.top + y);
}

void CSkinPanel::HideTip() { tooltip_.Hide(); }

}  // namespace player
