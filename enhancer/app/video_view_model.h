// The arithmetic of the enhancer's video view: which part of the picture is
// shown (source rectangle), where it goes in the window (destination
// rectangle), the zoom in quarter steps up to 15, the fit zoom, panning, the
// scroll bars and the 4:3 zoom rectangle drawn with the right button. The
// window (win32/video_view.cpp) feeds it sizes and mouse points and paints
// what it says; everything here is plain integers and floats.
//
// A zoom the layout cannot show (a visible part narrower or lower than 16
// pixels, or larger than the picture) is refused as a whole: rectangles, bars
// and the zoom factor stay as they were.
#pragma once

#include "enhancer/app/picture_doubling.h"

namespace enhancer {

struct ViewRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const ViewRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

enum class ScrollBar { kHorizontal, kVertical };

class VideoViewModel {
 public:
  static constexpr float kMaxZoom = 15.0f;
  static constexpr int kMinVisible = 16;

  // windowedSize: the view's working size when it is a child of the main
  // dialog (its ImageShow rectangle); screenSize: the full-screen size.
  VideoViewModel(PictureSize windowedSize, PictureSize screenSize);

  // The window's current client size (the screen size in full screen).
  void SetClientSize(int width, int height);

  // A processed picture arrived. A new size resets the source rectangle and
  // the zoom; false (and nothing kept) for a picture without area.
  bool SetImage(int width, int height);
  bool HasPicture() const { return width_ > 0; }

  bool ApplyZoom(float zoom);
  // Both return whether the new zoom was shown.
  bool ZoomIn();
  bool ZoomOut();
  void ResetZoom();
  // What a double click does; returns whether the full-screen state flipped
  // (the window then detaches or re-attaches itself and reports its new
  // client size before painting).
  bool ToggleFullScreen();
  void ZoomToRect(const ViewRect& rect);

  // Panning with the left button.
  void BeginPan(int x, int y);
  void PanTo(int x, int y);
  void EndPan() { panning_ = false; }
  bool IsPanning() const { return panning_; }

  // Scroll-bar codes 0..7 (line up, line down, page up, page down, thumb
  // position, thumb track, top, bottom); false for other codes.
  bool Scroll(ScrollBar bar, int code, int position);

  // The 4:3 zoom rectangle of the right button.
  bool BeginZoomRect(int x, int y);
  void TrackZoomRect(int x, int y);
  // Ends the rectangle and zooms into it.
  void EndZoomRect();
  bool IsDrawingZoomRect() const { return drawingRect_; }
  ViewRect ZoomRect() const { return zoomRect_; }

  float Zoom() const { return zoom_; }
  float FitZoom() const { return fit_; }
  const ViewRect& Source() const { return source_; }
  const ViewRect& Destination() const { return destination_; }
  PictureSize Picture() const { return {width_, height_}; }
  PictureSize Displayed() const { return {displayedW_, displayedH_}; }
  PictureSize WorkingSize() const { return {cw_, ch_}; }
  bool FullScreen() const { return fullScreen_; }
  bool HorizontalBarShown() const { return hbar_; }
  bool VerticalBarShown() const { return vbar_; }
  bool EraseBackground() const { return erase_; }

  // The lock icon's click area, 15 x 20 pixels near the destination's top right.
  ViewRect LockIconRect() const;

 private:
  struct Layout;
  bool Compute(float zoom, Layout* out) const;
  void Commit(const Layout& layout);
  ViewRect CenteredSource(int w, int h, int cx, int cy) const;
  float FitOf(int cw, int ch) const;

  PictureSize windowed_;
  PictureSize screen_;
  int clientW_ = 0;
  int clientH_ = 0;

  int width_ = 0;
  int height_ = 0;
  Doubling doubling_ = Doubling::kNone;
  float zoom_ = 1.0f;
  float fit_ = 1.0f;
  int cw_ = 0;
  int ch_ = 0;
  int fitW_ = 0;
  int fitH_ = 0;
  int displayedW_ = 0;
  int displayedH_ = 0;
  ViewRect source_;
  ViewRect destination_;
  bool hbar_ = false;
  bool vbar_ = false;
  bool erase_ = false;
  int lastShownW_ = 0;
  int lastShownH_ = 0;
  bool fullScreen_ = false;

  bool panning_ = false;
  int panX_ = 0;
  int panY_ = 0;

  bool drawingRect_ = false;
  int rectStartX_ = 0;
  int rectStartY_ = 0;
  ViewRect zoomRect_;
};

}  // namespace enhancer
