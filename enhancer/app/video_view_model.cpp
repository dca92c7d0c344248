/*
 * Works out which part of the picture is shown and where in the window it lands. Zoom changes go
 * through ApplyZoom: Compute builds a whole Layout from the current state, and Commit copies it in
 * only when it can be shown. Compute reads the working size and the centre of the source rectangle
 * from the members, so ZoomOut, ResetZoom and ZoomToRect set those first and put them back on
 * refusal. Panning and scrolling move the source rectangle without changing its size. Until
 * SetImage has accepted a picture, zoom requests are refused.
 */
#include "enhancer/app/video_view_model.h"

#include <algorithm>
#include <cmath>

namespace enhancer {

namespace {

// The tolerance absorbs float error: 1.25 gives 5 and passes, while 1.1 gives 4.4 and does not.
bool IsQuarter(float zoom) {
  const float scaled = zoom * 4.0f;
  return std::fabs(scaled - std::round(scaled)) < 1e-4f;
}

int Centre(int a, int b) { return (a + b) / 2; }

}  // namespace

// Everything ApplyZoom changes, computed before any of it is kept.
struct VideoViewModel::Layout {
  int displayedW = 0, displayedH = 0, fitW = 0, fitH = 0;
  int cw = 0, ch = 0;
  ViewRect source, destination;
  bool hbar = false, vbar = false;
};

VideoViewModel::VideoViewModel(PictureSize windowedSize, PictureSize screenSize)
    : windowed_(windowedSize), screen_(screenSize), clientW_(windowedSize.width), clientH_(windowedSize.height) {
  cw_ = clientW_;
  ch_ = clientH_;
}

// Only the client size changes here. The working size takes it over later, for example in SetImage
// for a new picture size or in a layout where the whole picture fits.
void VideoViewModel::SetClientSize(int width, int height) {
  clientW_ = std::max(width, 0);
  clientH_ = std::max(height, 0);
}

bool VideoViewModel::SetImage(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  // A picture of the same size keeps the zoom, the source rectangle and the bars.
  if (width == width_ && height == height_) return true;
  cw_ = clientW_;
  ch_ = clientH_;
  width_ = width;
  height_ = height;
  doubling_ = DoublingOf(width, height);
  // Set before ApplyZoom, because Compute centres the new source on the middle of this one.
  source_ = {0, 0, width, height};
  fitW_ = displayedW_ = width;
  fitH_ = displayedH_ = height;
  // The integer division rounds the fit down to a quarter step: a working width of 500 and a
  // picture width of 352 give 2000 / 352 = 5, so 1.25.
  fit_ = static_cast<float>(4 * cw_ / width) / 4.0f;
  zoom_ = (cw_ < width || ch_ < height) ? static_cast<float>(cw_) / width : 1.0f;
  if (doubling_ == Doubling::kRows) displayedH_ = 2 * height;
  if (doubling_ == Doubling::kPixels) {
    displayedW_ = 2 * width;
    // The same formula for a doubled width: 4 x cw / (2 x width) is 2 x cw / width.
    fit_ = static_cast<float>(2 * cw_ / width) / 4.0f;
  }
  // A refused first zoom (a picture far larger than the view) leaves the
  // whole picture as the source, shown in the whole client area.
  if (!ApplyZoom(zoom_)) destination_ = {0, 0, clientW_, clientH_};
  return true;
}

// A w x h rectangle around the given centre, pushed back inside the picture without losing size.
// With a width of 704, w = 200 and cx = 650 it would span 550..750 and becomes 504..704. The
// caller must pass a size no larger than the picture.
ViewRect VideoViewModel::CenteredSource(int w, int h, int cx, int cy) const {
  ViewRect r;
  r.left = std::max(cx - w / 2, 0);
  r.right = r.left + w;
  if (r.right > width_) {
    r.right = width_;
    r.left = width_ - w;
  }
  r.top = std::max(cy - h / 2, 0);
  r.bottom = r.top + h;
  if (r.bottom > height_) {
    r.bottom = height_;
    r.top = height_ - h;
  }
  return r;
}

bool VideoViewModel::Compute(float zoom, Layout* out) const {
  // Written as a negated comparison so that a NaN zoom is refused too.
  if (width_ <= 0 || height_ <= 0 || !(zoom > 0.0f)) return false;
  const int w = doubling_ == Doubling::kPixels ? 2 * width_ : width_;
  const int h = doubling_ == Doubling::kRows ? 2 * height_ : height_;
  Layout l;
  l.displayedW = static_cast<int>(w * zoom);
  l.displayedH = static_cast<int>(h * zoom);
  l.fitW = static_cast<int>(w * fit_);
  l.fitH = static_cast<int>(h * fit_);
  l.cw = cw_;
  l.ch = ch_;
  if (l.displayedW <= 0 || l.displayedH <= 0) return false;
  const int cx = Centre(source_.left, source_.right);
  const int cy = Centre(source_.top, source_.bottom);
  const bool rows = doubling_ == Doubling::kRows;
  const bool pixels = doubling_ == Doubling::kPixels;

  // Everything fits: the whole picture is centred in the client area. A 704 x 480 display in an
  // 800 x 600 client starts at 48, 60.
  if (l.displayedW <= cw_ && l.displayedH <= ch_) {
    l.fitW = l.displayedW;
    l.fitH = l.displayedH;
    l.source = {0, 0, width_, height_};
    l.cw = clientW_;
    l.ch = clientH_;
    const int left = (l.cw - l.fitW) / 2, top = (l.ch - l.fitH) / 2;
    l.destination = {left, top, left + l.fitW, top + l.fitH};
  } else if (l.displayedW <= cw_) {
    // Only the height overflows.
    int visible = static_cast<int>(static_cast<int64_t>(l.fitH) * width_ / l.displayedW);
    l.fitW = l.displayedW;
    // At fit 1.0 and zoom 1.25, a 720 x 576 picture shows 576 x 720 / 900 = 460 rows. With doubled
    // rows the count is in doubled rows, hence the doubled limit here and the halving below, which
    // brings it back to picture rows.
    if (visible < kMinVisible || visible > (rows ? 2 * height_ : height_)) return false;
    if (rows) visible /= 2;
    l.source = CenteredSource(width_, visible, cx, cy);
    l.vbar = true;
    l.cw = clientW_;
    l.ch = clientH_;
    const int left = (l.cw - l.fitW) / 2;
    l.destination = {left, 0, left + l.fitW, l.ch};
  } else if (l.displayedH <= ch_) {
    // Only the width overflows.
    int visible = static_cast<int>(static_cast<int64_t>(l.fitW) * height_ / l.displayedH);
    l.fitH = l.displayedH;
    if (visible < kMinVisible || visible > (pixels ? 2 * width_ : width_)) return false;
    if (pixels) visible /= 2;
    l.source = CenteredSource(visible, height_, cx, cy);
    l.hbar = true;
    const int top = (ch_ - l.fitH) / 2;
    l.destination = {0, top, cw_, top + l.fitH};
  } else {
    // The fit is rounded down and can be 0, when the working width is under a quarter of the
    // picture's; the division below needs a width above 0.
    if (l.fitW <= 0) return false;
    // At fit 1.0 and zoom 2, a 720 x 576 picture shows 360 columns and 576 x 360 / 720 = 288 rows.
    int vw = static_cast<int>(l.fitW / zoom);
    int vh = static_cast<int>(static_cast<int64_t>(l.fitH) * vw / l.fitW);
    const int maxW = pixels ? 2 * width_ : width_;
    const int maxH = rows ? 2 * height_ : height_;
    if (vw < kMinVisible || vw > maxW || vh < kMinVisible || vh > maxH) return false;
    if (pixels) vw /= 2;
    if (rows) vh /= 2;
    l.source = CenteredSource(vw, vh, cx, cy);
    l.hbar = l.vbar = true;
    l.destination = {0, 0, cw_, ch_};
  }
  *out = l;
  return true;
}

void VideoViewModel::Commit(const Layout& l) {
  displayedW_ = l.displayedW;
  displayedH_ = l.displayedH;
  fitW_ = l.fitW;
  fitH_ = l.fitH;
  cw_ = l.cw;
  ch_ = l.ch;
  source_ = l.source;
  destination_ = l.destination;
  hbar_ = l.hbar;
  vbar_ = l.vbar;
  // The background needs erasing when the new picture covers less than the last one did, or the
  // old edges would stay visible. This must be decided before the last sizes are replaced. They
  // are capped at the working size: after a 900 wide picture in an 800 wide view, 850 needs no
  // erasing and 700 does.
  erase_ = displayedW_ < lastShownW_ || displayedH_ < lastShownH_;
  lastShownW_ = std::min(cw_, displayedW_);
  lastShownH_ = std::min(ch_, displayedH_);
}

// There is no upper limit here; ZoomIn and ToggleFullScreen cap their value at kMaxZoom before the
// call.
bool VideoViewModel::ApplyZoom(float zoom) {
  Layout layout;
  if (!Compute(zoom, &layout)) return false;
  Commit(layout);
  zoom_ = zoom;
  return true;
}

bool VideoViewModel::ZoomIn() {
  if (!HasPicture()) return false;
  // On a quarter it goes one step up, 1.25 to 1.5; between quarters it goes to the next one, 1.1
  // to 5 / 4 = 1.25.
  float next = IsQuarter(zoom_) ? zoom_ + 0.25f : static_cast<float>(static_cast<int>(zoom_ * 4.0f) + 1) / 4.0f;
  next = std::min(next, kMaxZoom);
  return ApplyZoom(next);
}

bool VideoViewModel::ZoomOut() {
  if (!HasPicture()) return false;
  // The floor for zooming out: the width ratio when the picture is larger than the working area,
  // else 1.0.
  const float limit = (cw_ < width_ || ch_ < height_) ? static_cast<float>(cw_) / width_ : 1.0f;
  const float candidate =
      IsQuarter(zoom_) ? zoom_ - 0.25f : static_cast<float>(static_cast<int>(zoom_ * 4.0f) - 1) / 4.0f;
  const float next = std::max(limit, candidate);
  const int savedW = cw_, savedH = ch_;
  // Compute measures against the working size, so the nominal size of the current mode goes in
  // before the call.
  cw_ = fullScreen_ ? screen_.width : windowed_.width;
  ch_ = fullScreen_ ? screen_.height : windowed_.height;
  if (ApplyZoom(next)) return true;
  cw_ = savedW;
  ch_ = savedH;
  return false;
}

void VideoViewModel::ResetZoom() {
  if (!HasPicture()) return;
  // A picture up to 30 pixels larger than the working area still counts as fitting and gets 1.0.
  // Otherwise the larger of the two ratios is taken, so 0.5 and 0.6 give 0.6.
  const float zoom = (cw_ + 30 < width_ || ch_ + 30 < height_)
                         ? std::max(static_cast<float>(cw_) / width_, static_cast<float>(ch_) / height_)
                         : 1.0f;
  const int savedW = cw_, savedH = ch_;
  const bool savedH1 = hbar_, savedV = vbar_;
  hbar_ = vbar_ = false;
  cw_ = clientW_;
  ch_ = clientH_;
  if (!ApplyZoom(zoom)) {
    cw_ = savedW;
    ch_ = savedH;
    hbar_ = savedH1;
    vbar_ = savedV;
    return;
  }
  // Overrides the choice made in Commit, which asks for erasing only when the picture shrinks.
  erase_ = true;
}

// The unrounded zoom at which the doubled size just fits. For 720 x 576 in 800 x 600, full width
// would need 640 rows, so the height decides: 600 / 576, about 1.04.
float VideoViewModel::FitOf(int cw, int ch) const {
  const PictureSize e = DoubledSize(width_, height_);
  if (static_cast<int64_t>(cw) * e.height / e.width > ch) return static_cast<float>(ch) / e.height;
  return static_cast<float>(cw) / e.width;
}

bool VideoViewModel::ToggleFullScreen() {
  if (!HasPicture()) return false;
  const PictureSize e = DoubledSize(width_, height_);
  const float fit0 = FitOf(cw_, ch_);
  float zoom = zoom_;
  bool switched = false;
  // The mode flips when the picture comes within 30 pixels of filling the working area in either
  // direction, or when leaving full screen. Otherwise the double click only changes the zoom.
  if (destination_.Width() >= cw_ - 30 || destination_.Height() >= ch_ - 30 || fullScreen_) {
    switched = true;
    fullScreen_ = !fullScreen_;
    const PictureSize size = fullScreen_ ? screen_ : windowed_;
    cw_ = clientW_ = size.width;
    ch_ = clientH_ = size.height;
    // Zoom beyond the old fit is carried over: fit 1.0 and zoom 1.5 become 2.5 when the new fit is
    // 2.0. On the way back, a zoom not above the windowed fit is kept as it is.
    const float extra = zoom_ > fit0 ? zoom_ - fit0 : 0.0f;
    const float fit1 = FitOf(cw_, ch_);
    if (fullScreen_ || zoom_ > fit1) zoom = extra + fit1;
    const int64_t quarters =
        static_cast<int64_t>(cw_) * e.height / e.width > ch_ ? int64_t{4} * ch_ / e.height : int64_t{4} * cw_ / e.width;
    fit_ = static_cast<float>(quarters) * 0.25f;
  } else {
    zoom = static_cast<int64_t>(cw_) * height_ / width_ > ch_ ? static_cast<float>(ch_) / height_
                                                              : static_cast<float>(cw_) / width_;
  }
  ApplyZoom(std::min(zoom, kMaxZoom));
  return switched;
}

void VideoViewModel::ZoomToRect(const ViewRect& rect) {
  if (!HasPicture() || rect.Width() <= 32) return;
  // A rectangle nearly as wide as the shown picture would hardly enlarge it, so it counts as one
  // zoom step.
  if (destination_.Width() <= rect.Width() + 32) {
    ZoomIn();
    return;
  }
  // Window pixels to picture columns: a 200 wide rectangle on an 800 wide destination showing 704
  // columns covers 176.
  const int newW = static_cast<int>(static_cast<float>(rect.Width()) / destination_.Width() * source_.Width());
  if (newW <= 0 || destination_.Height() <= 0) return;
  const int cx = Centre(source_.left, source_.right) +
                 static_cast<int>(static_cast<int64_t>(Centre(rect.left, rect.right) - clientW_ / 2) * source_.Width() /
                                  destination_.Width());
  const int cy = Centre(source_.top, source_.bottom) +
                 static_cast<int>(static_cast<int64_t>(Centre(rect.top, rect.bottom) - clientH_ / 2) *
                                  source_.Height() / destination_.Height());
  // The zoom just below the one that shows newW columns, so that ZoomIn
  // lands on it; nothing is kept when that zoom cannot be shown.
  const float savedZoom = zoom_;
  const ViewRect savedSource = source_;
  // With a fit width of 720 and newW = 180 this is (16 - 1) / 4 = 3.75; ZoomIn makes it 4.0.
  zoom_ = std::max(static_cast<float>(4 * fitW_ / newW - 1) * 0.25f, 0.25f);
  // Compute uses only the centre of this rectangle and works out the size itself.
  source_ = CenteredSource(std::min(newW, width_), std::min(newW * 3 / 4, height_), cx, cy);
  if (!ZoomIn()) {
    zoom_ = savedZoom;
    source_ = savedSource;
  }
}

void VideoViewModel::BeginPan(int x, int y) {
  panning_ = true;
  panX_ = x;
  panY_ = y;
}

void VideoViewModel::PanTo(int x, int y) {
  if (!panning_ || cw_ <= 0 || ch_ <= 0) return;
  const int dx = static_cast<int>(static_cast<int64_t>(x - panX_) * source_.Width() / cw_);
  const int dy = static_cast<int>(static_cast<int64_t>(y - panY_) * source_.Height() / ch_);
  // The anchor stays put while the move is under one picture pixel, so slow drags add up: with 200
  // columns on 800 pixels, 3 pixels give 0 and the fourth gives 1.
  if (dx == 0 && dy == 0) return;
  panX_ = x;
  panY_ = y;
  // The source moves against the mouse, so the picture follows the hand.
  const ViewRect moved{source_.left - dx, source_.top - dy, source_.right - dx, source_.bottom - dy};
  if (moved.left < 0 || moved.top < 0 || moved.right > width_ || moved.bottom > height_) return;
  source_ = moved;
}

bool VideoViewModel::Scroll(ScrollBar bar, int code, int position) {
  if (!HasPicture() || code < 0 || code > 7) return false;
  const bool horizontal = bar == ScrollBar::kHorizontal;
  int start = horizontal ? source_.left : source_.top;
  const int page = horizontal ? source_.Width() : source_.Height();
  const int limit = horizontal ? width_ : height_;
  switch (code) {
    case 0:  // line up or left
      start -= 1;
      break;
    case 1:  // line down or right
      start += 1;
      break;
    case 2:  // page up or left
      start -= page;
      break;
    case 3:  // page down or right: the current far edge becomes the near one
      start += page;
      break;
    case 4:  // thumb position
    case 5:  // thumb track
      start = position;
      break;
    case 6:  // top or left
      start = 0;
      break;
    case 7:  // bottom or right
      start = limit;
      break;
  }
  // Keeps the page inside the picture and its size unchanged: with 288 of 576 rows shown, the
  // bottom code asks for 576 and gets 288.
  start = std::max(0, std::min(start, limit - page));
  if (horizontal) {
    source_.left = start;
    source_.right = start + page;
  } else {
    source_.top = start;
    source_.bottom = start + page;
  }
  return true;
}

bool VideoViewModel::BeginZoomRect(int x, int y) {
  if (!HasPicture() || drawingRect_) return false;
  if (x < destination_.left || x >= destination_.right || y < destination_.top || y >= destination_.bottom) {
    return false;
  }
  drawingRect_ = true;
  rectStartX_ = x;
  rectStartY_ = y;
  // Starts empty, so a release without a move has width 0 and ZoomToRect ignores it.
  zoomRect_ = {x, y, x, y};
  return true;
}

void VideoViewModel::TrackZoomRect(int x, int y) {
  if (!drawingRect_) return;
  x = std::max(destination_.left, std::min(x, destination_.right));
  y = std::max(destination_.top, std::min(y, destination_.bottom));
  int w = x - rectStartX_;
  // The height follows from the width alone; the mouse's y only chooses up or down. Being a floor,
  // it gives 7 for w = 10 but 8 for w = -10.
  int h = (3 * w) >> 2;  // floor of three quarters
  if (h < 0) h = -h;
  if (y < rectStartY_) h = -h;
  const int endY = rectStartY_ + h;
  if (endY > destination_.bottom || endY < destination_.top) {
    // When the height would leave the destination it is cut at the edge and the width is derived
    // from it: 60 rows left give 80 columns.
    h = (endY > destination_.bottom ? destination_.bottom : destination_.top) - rectStartY_;
    const int width = 4 * (h < 0 ? -h : h) / 3;
    w = w < 0 ? -width : width;
  }
  ViewRect r{rectStartX_, rectStartY_, rectStartX_ + w, rectStartY_ + h};
  // The drag may go in any direction, while users of the rectangle expect left and top to be the
  // smaller values.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  zoomRect_ = r;
}

void VideoViewModel::EndZoomRect() {
  if (!drawingRect_) return;
  drawingRect_ = false;
  ZoomToRect(zoomRect_);
}

ViewRect VideoViewModel::LockIconRect() const {
  return {destination_.right - 45, destination_.top + 10, destination_.right - 30, destination_.top + 30};
}

}  // namespace enhancer
