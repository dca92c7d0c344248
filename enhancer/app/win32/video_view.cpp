/*
 * Shows the current picture in a window that lives as a child of the dialog and becomes a topmost
 * popup for full screen. Mouse, wheel, key and scroll bar messages arrive in WindowProc and change
 * the view model, which works out the visible source part and where it lands. The scroll bars are
 * then set from the model and the window is invalidated, so drawing happens only in OnPaint.
 * Create has to run before pictures are set, and the pixels stay the caller's.
 */
#include "enhancer/app/win32/video_view.h"

#include <cstring>

#include "codec/keydialog/ostrel.h"
#include "enhancer/win32/skin_paint.h"
#include "framework/gdi.h"

namespace enhancer {

namespace {

constexpr COLORREF kZoomRectColour = RGB(0x64, 0x64, 0x64);

PictureSize ScreenSize() { return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

// The picture area given here is a placeholder; Create replaces the model once the real rectangle
// is known.
CVideoView::CVideoView() : model_({720, 576}, ScreenSize()) {}

// The window goes before the brush, because its class erases the background with that brush.
CVideoView::~CVideoView() {
  if (hwnd_) DestroyWindow();
  if (background_) ::DeleteObject(background_);
}

BOOL CVideoView::Create(framework::CWnd* parent, const RECT& rect, HMODULE skinModule, const std::string& programFolder,
                        VideoViewHooks hooks) {
  skinModule_ = skinModule;
  // AskPassword appends the library's file name directly, so the folder must end with a separator.
  programFolder_ = programFolder;
  hooks_ = std::move(hooks);
  background_ = ::CreateSolidBrush(kBackground);
  // Without CS_DBLCLKS Windows would send no double-click messages, and full screen and zoom reset
  // by mouse would stop working.
  RegisterWindowClass(kClassName, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, background_, nullptr,
                      ::LoadCursor(nullptr, IDC_ARROW));
  // The window starts as an empty popup without a parent and is turned into a child below, by
  // parent, style and position. ToggleFullScreen repeats the same switch in both directions.
  if (!CreateEx(WS_EX_APPWINDOW, kClassName, "", WS_POPUP | WS_VISIBLE, RECT{0, 0, 0, 0}, nullptr, 0)) return FALSE;
  // Built after the window, so sizes reported by WM_SIZE during creation do not survive in the
  // model.
  model_ = VideoViewModel({rect.right - rect.left, rect.bottom - rect.top}, ScreenSize());
  windowedRect_ = rect;
  parent_ = parent;
  ::SetParent(hwnd_, parent->GetSafeHwnd());
  ::SetWindowLongA(hwnd_, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
  ::SetWindowLongA(hwnd_, GWL_EXSTYLE, 0);
  ::MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
  RECT client;
  GetClientRect(&client);
  model_.SetClientSize(client.right, client.bottom);
  return TRUE;
}

// Keeps both pointers without copying, so the caller must hold the pixels and header alive until
// the next accepted picture. A null argument leaves the present picture in place.
void CVideoView::SetImage(const uint8_t* pixels, const BITMAPINFOHEADER* header) {
  if (header == nullptr || pixels == nullptr) return;
  RECT client;
  GetClientRect(&client);
  model_.SetClientSize(client.right, client.bottom);
  // A negative height marks a top-down DIB, so the model gets its absolute value. If the model
  // refuses the size, the old pointers stay and still match the old picture.
  if (!model_.SetImage(header->biWidth, header->biHeight < 0 ? -header->biHeight : header->biHeight)) return;
  pixels_ = pixels;
  header_ = header;
  UpdateScrollBars();
  Redraw(model_.EraseBackground());
}

void CVideoView::ZoomIn() {
  model_.ZoomIn();
  UpdateScrollBars();
  Redraw(model_.EraseBackground());
}

void CVideoView::ZoomOut() {
  model_.ZoomOut();
  UpdateScrollBars();
  Redraw(model_.EraseBackground());
}

void CVideoView::ResetZoom() {
  model_.ResetZoom();
  UpdateScrollBars();
  Redraw(true);
}

void CVideoView::ToggleFullScreen() {
  if (!model_.HasPicture()) return;
  const bool wasFull = model_.FullScreen();
  if (!wasFull) {
    // Decide first: a small picture in the view only fits itself to the view.
    VideoViewModel trial = model_;
    if (!trial.ToggleFullScreen()) {
      model_ = trial;
      UpdateScrollBars();
      Redraw(true);
      return;
    }
    ::SetParent(hwnd_, nullptr);
    ::SetWindowLongA(hwnd_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                   SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    ::SetFocus(hwnd_);
    // Assigned only after the window has grown: the WM_SIZE sent meanwhile went to the old model,
    // which is dropped here. The client size is read again below.
    model_ = trial;
  } else {
    // Toggled before the window moves, because the restored width and height come from the model's
    // working size; only the corner comes from the rectangle given to Create.
    model_.ToggleFullScreen();
    const PictureSize windowed = model_.WorkingSize();
    ::SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetParent(hwnd_, parent_->GetSafeHwnd());
    ::SetWindowLongA(hwnd_, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    ::SetWindowPos(hwnd_, nullptr, windowedRect_.left, windowedRect_.top, windowed.width, windowed.height,
                   SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  RECT client;
  GetClientRect(&client);
  model_.SetClientSize(client.right, client.bottom);
  UpdateScrollBars();
  Redraw(true);
}

void CVideoView::UpdateScrollBars() {
  const ViewRect& s = model_.Source();
  const PictureSize p = model_.Picture();
  // The range is the picture and the page is the visible part: with 360 of 720 columns showing,
  // the thumb fills about half the track.
  SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, p.width, UINT(s.Width()), s.left, 0};
  ::SetScrollInfo(hwnd_, SB_HORZ, &info, FALSE);
  info.nMax = p.height;
  info.nPage = UINT(s.Height());
  info.nPos = s.top;
  ::SetScrollInfo(hwnd_, SB_VERT, &info, FALSE);
  ::ShowScrollBar(hwnd_, SB_HORZ, model_.HorizontalBarShown());
  ::ShowScrollBar(hwnd_, SB_VERT, model_.VerticalBarShown());
}

void CVideoView::Redraw(bool erase) { ::InvalidateRect(hwnd_, nullptr, erase); }

void CVideoView::OnScroll(int bar, int code) {
  SCROLLINFO info{sizeof info, SIF_TRACKPOS | SIF_POS};
  ::GetScrollInfo(hwnd_, bar, &info);
  // During a thumb drag the bar's stored position does not change until it is set, so the live
  // track position is used instead.
  const int position = code == SB_THUMBTRACK ? info.nTrackPos : info.nPos;
  if (model_.Scroll(bar == SB_HORZ ? ScrollBar::kHorizontal : ScrollBar::kVertical, code, position)) {
    UpdateScrollBars();
    Redraw(false);
  }
}

void CVideoView::OnPaint() {
  framework::PaintDc dc(hwnd_);
  if (!dc) return;
  RECT client;
  GetClientRect(&client);
  if (pixels_ != nullptr && header_ != nullptr && header_->biBitCount == 24) {
    const ViewRect& s = model_.Source();
    const ViewRect& d = model_.Destination();
    // Source rows are counted from the bottom in a bottom-up DIB: with h = 576 and a source bottom
    // of 388, the copy starts at row 188.
    const int h = header_->biHeight < 0 ? -header_->biHeight : header_->biHeight;
    // The plug-in's rows are 3 x width bytes and a DIB's are padded to 4:
    // pictures whose rows differ are drawn from a padded copy.
    const uint8_t* bits = pixels_;
    const size_t rowBytes = size_t(header_->biWidth) * 3;
    // Rounds up to a multiple of 4: a width of 722 gives 2166 bytes and a stride of 2168, so it is
    // copied; 720 gives 2160 and is drawn directly.
    const size_t stride = (rowBytes + 3) & ~size_t{3};
    if (stride != rowBytes) {
      padded_.assign(stride * size_t(h), 0);
      for (int y = 0; y < h; ++y) std::memcpy(&padded_[stride * y], pixels_ + rowBytes * y, rowBytes);
      bits = padded_.data();
    }
    ::SetStretchBltMode(dc, COLORONCOLOR);
    ::StretchDIBits(dc, d.left, d.top, d.Width(), d.Height(), s.left, h - s.bottom, s.Width(), s.Height(), bits,
                    reinterpret_cast<const BITMAPINFO*>(header_), DIB_RGB_COLORS, SRCCOPY);
  }
  if (model_.IsDrawingZoomRect()) {
    framework::GdiObject<HPEN> pen(::CreatePen(PS_SOLID, 1, kZoomRectColour));
    framework::SelectedObject selectPen(dc, pen);
    framework::SelectedObject selectBrush(dc, ::GetStockObject(HOLLOW_BRUSH));
    const ViewRect r = model_.ZoomRect();
    ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  }
  // Zero, also used when there is no hook, means no icon; 1 shows the locked image and other
  // values the unlocked one.
  const int lock = hooks_.lockState ? hooks_.lockState() : 0;
  if (lock != 0 && model_.HasPicture()) {
    SkinBitmap icon(skinModule_, lock == 1 ? "IDB_LOCK_ON" : "IDB_LOCK_OFF");
    const ViewRect& d = model_.Destination();
    // A box 15 wide and 20 high: with a right edge of 700 and top 0 it covers x 655 to 670 and y
    // 10 to 30. Clicks are tested against the model's LockIconRect, so both must change together.
    DrawSkinBitmap(dc, RECT{d.right - 45, d.top + 10, d.right - 30, d.top + 30}, icon);
  }
}

void CVideoView::AskPassword() {
  // The password library is taken from the program's own folder, never from
  // wherever the system's search would find a library of that name.
  const std::string path = programFolder_ + "Ostrel.dll";
  HMODULE library = ::LoadLibraryA(path.c_str());
  if (library == nullptr) return;
  auto ask = reinterpret_cast<AskPasswordDlgFn>(::GetProcAddress(library, "AskPasswordDlg"));
  if (ask != nullptr) {
    int w1 = 0, w2 = 0;
    const int language = hooks_.languageId ? (hooks_.languageId() & 0xFFFF) : 0;
    // The key words are handed on only when the dialog reports OK; otherwise the present ones
    // stay.
    if (ask(hwnd_, &w1, &w2, language) == OSTREL_OK && hooks_.setKeyWords) {
      hooks_.setKeyWords(static_cast<uint32_t>(w1), static_cast<uint32_t>(w2));
    }
  }
  ::FreeLibrary(library);
  Redraw(false);
}

LRESULT CVideoView::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The casts to short keep the sign: with the mouse captured, a point left of the window arrives
  // as 0xFFF6 and must become -10.
  const POINT point{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off. Swallowing
      // the close command keeps Alt+F4 from destroying the view.
      if ((wp & 0xFFF0) == SC_CLOSE) return 0;
      break;
    case WM_SIZE:
      model_.SetClientSize(LOWORD(lp), HIWORD(lp));
      break;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // SB_ENDSCROLL lies above SB_BOTTOM and carries no movement, so it goes to the base class.
      if (LOWORD(wp) <= SB_BOTTOM) {
        OnScroll(msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wp));
        return 0;
      }
      break;
    case WM_LBUTTONDOWN: {
      if (!model_.HasPicture()) return 0;
      const int lock = hooks_.lockState ? hooks_.lockState() : 0;
      const ViewRect icon = model_.LockIconRect();
      // The icon is tested before panning starts, so a click on it never begins a drag.
      if (lock != 0 && point.x >= icon.left && point.x < icon.right && point.y >= icon.top && point.y < icon.bottom) {
        AskPassword();
        return 0;
      }
      if (parent_ && ::GetFocus() != parent_->GetSafeHwnd() && !model_.FullScreen()) {
        ::SetForegroundWindow(parent_->GetSafeHwnd());
        ::SetFocus(hwnd_);
      }
      // The capture taken below keeps move and release messages coming when the pointer leaves the
      // view, so the pan can end.
      model_.BeginPan(point.x, point.y);
      ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
      ::SetCapture(hwnd_);
      break;
    }
    case WM_MOUSEMOVE:
      if (!model_.HasPicture()) return 0;
      if (model_.IsPanning()) {
        const ViewRect before = model_.Source();
        model_.PanTo(point.x, point.y);
        // A drag that leaves the source where it was causes no repaint.
        if (!(model_.Source() == before)) {
          UpdateScrollBars();
          Redraw(false);
        }
      } else if (model_.IsDrawingZoomRect()) {
        model_.TrackZoomRect(point.x, point.y);
        Redraw(false);
      }
      break;
    case WM_LBUTTONUP:
      if (!model_.HasPicture()) return 0;
      model_.EndPan();
      ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
      ::ReleaseCapture();
      break;
    case WM_RBUTTONDOWN:
      if (!model_.HasPicture()) return 0;
      if (model_.BeginZoomRect(point.x, point.y)) Redraw(false);
      break;
    case WM_RBUTTONUP:
      if (!model_.HasPicture()) return 0;
      if (model_.IsDrawingZoomRect()) {
        model_.EndZoomRect();
        UpdateScrollBars();
        Redraw(true);
      }
      break;
    case WM_MOUSEWHEEL:
      if (!model_.HasPicture()) return 0;
      // Only the sign of the wheel delta counts: one message is one zoom step, however large the
      // turn.
      if (GET_WHEEL_DELTA_WPARAM(wp) > 0) {
        ZoomIn();
      } else {
        ZoomOut();
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!model_.HasPicture()) return 0;
      ToggleFullScreen();
      return 0;
    case WM_RBUTTONDBLCLK:
      if (!model_.HasPicture()) return 0;
      ResetZoom();
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE && model_.FullScreen()) {
        ToggleFullScreen();
        return 0;
      }
      break;
    default:
      break;
  }
  return CWnd::WindowProc(msg, wp, lp);
}

}  // namespace enhancer
