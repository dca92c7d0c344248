/*
 * Composes, prints and resizes the picture of the active source. PrintView gets a stamped picture
 * from ComposeViewWithTime, which has the playback context compose the view and StampText burn in
 * the time, then hands it to PrintComposedView with the printer. GdiPrintDevice implements that
 * printer on a device context which ChoosePrinter must obtain first; until then the start calls
 * fail. SetFullScreen stands apart and works on the windows and the engine's tiles.
 */
#include "player/app/view_commands.h"

#include <commdlg.h>

#include <cstring>

#include "player/shared/dib_info_win32.h"

namespace player {

bool GdiPrintDevice::ChoosePrinter() {
  PRINTDLGA pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = owner_;
  pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE;
  if (!PrintDlgA(&pd) || !pd.hDC) return false;
  // The dialog allocates these two global blocks and leaves them to the caller; only the device
  // context is needed afterwards.
  if (pd.hDevMode) GlobalFree(pd.hDevMode);
  if (pd.hDevNames) GlobalFree(pd.hDevNames);
  dc_.Reset(pd.hDC);
  return true;
}

bool GdiPrintDevice::StartDocument(const std::string& name) {
  DOCINFOA doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = name.c_str();
  return dc_ && StartDocA(dc_, &doc) > 0;
}

bool GdiPrintDevice::StartPage() { return dc_ && ::StartPage(dc_) > 0; }
int GdiPrintDevice::HorizontalResolution() { return dc_ ? GetDeviceCaps(dc_, HORZRES) : 0; }

void GdiPrintDevice::Text(int x, int y, const std::string& text) {
  TextOutA(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

void GdiPrintDevice::Image(int x, int y, int width, int height, const uint8_t* bits, int imageWidth, int imageHeight) {
  // The positive height declares the rows bottom-up, unlike the top-down picture in StampText.
  const BITMAPINFO info = GdiBitmapInfoOf(imageWidth, imageHeight, 24);
  StretchDIBits(dc_, x, y, width, height, 0, 0, imageWidth, imageHeight, bits, &info, DIB_RGB_COLORS, SRCCOPY);
}

int GdiPrintDevice::EndPage() { return ::EndPage(dc_); }
void GdiPrintDevice::EndDocument() { EndDoc(dc_); }
void GdiPrintDevice::AbortDocument() { AbortDoc(dc_); }

void StampText(std::vector<uint8_t>& bgr, int width, int height, int x, int y, const std::string& text) {
  if (width <= 0 || height <= 0 || bgr.size() < static_cast<size_t>(width) * height * 3) return;
  const BITMAPINFO info = GdiBitmapInfoOf(width, -height, 24);  // top-down, like the picture
  void* bits = nullptr;
  framework::MemoryDc dc(nullptr);
  framework::Bitmap dib = framework::Bitmap::DibSection(dc, info, &bits);
  if (!dib) return;
  // DIB rows are padded to a multiple of 4 bytes while the picture's are packed: at width 5 a row
  // holds 15 bytes but takes 16, so rows are copied one by one.
  const size_t stride = static_cast<size_t>(DibStride(width, 24));
  auto* dst = static_cast<uint8_t*>(bits);
  for (int r = 0; r < height; ++r)
    std::memcpy(dst + stride * r, bgr.data() + static_cast<size_t>(width) * 3 * r, static_cast<size_t>(width) * 3);
  if (!dc.SelectBitmap(std::move(dib))) return;
  SetBkMode(dc, TRANSPARENT);
  const int n = static_cast<int>(text.size());
  // Three black passes, shifted up, left or both from the white one, leave a dark edge that keeps
  // the text readable on bright pictures.
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutA(dc, x + 4, y + 4, text.c_str(), n);
  TextOutA(dc, x + 5, y + 4, text.c_str(), n);
  TextOutA(dc, x + 4, y + 5, text.c_str(), n);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, x + 5, y + 5, text.c_str(), n);
  // GDI may batch drawing calls; the bits must not be read before the batch is done.
  GdiFlush();
  for (int r = 0; r < height; ++r)
    std::memcpy(bgr.data() + static_cast<size_t>(width) * 3 * r, dst + stride * r, static_cast<size_t>(width) * 3);
}

ComposedView ComposeViewWithTime(PlayerPlayback& playback, ActiveSource source, uint32_t fillRgb) {
  ComposedView view;
  view.ok = playback.Context().ComposeView(source, view.image, view.width, view.height, fillRgb);
  if (!view.ok) return view;
  const IVideoEngine* engine = playback.Context().Engine(source);
  // With one division the picture fills the view, so the stamp goes to the view's corner and the
  // tile list is not used.
  const TileRect tile0 =
      engine->Layout() == LayoutKind::One ? TileRect{0, 0, view.width, view.height} : engine->Tiles()[0];
  StampText(view.image, view.width, view.height, tile0.left, tile0.top, FormatPanelTime(engine->ShownTime()));
  return view;
}

int PrintView(PlayerPlayback& playback, IPrintDevice& printer, const std::string& documentName) {
  const ActiveSource source = playback.Context().Source();
  if (source != ActiveSource::RecorderDisk && source != ActiveSource::RecordFolder) return 0;
  // White fill, so areas without video stay blank on paper.
  const ComposedView view = ComposeViewWithTime(playback, source, 0xFFFFFF);
  const std::string timeLine =
      source == ActiveSource::RecorderDisk ? FormatPanelTime(playback.Hdd().GetPlaybackTime()) : std::string();
  return PrintComposedView(printer, view, timeLine, documentName);
}

void SetFullScreen(HWND mainWindow, HWND videoWindow, bool on, IVideoEngine* active,
                   const std::function<void()>& hideTooltip) {
  if (on) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    MoveWindow(mainWindow, 0, 0, w, h, TRUE);
    MoveWindow(videoWindow, 0, 0, w, h, TRUE);
  } else {
    MoveWindow(mainWindow, 0, 0, 1024, 768, TRUE);
    MoveWindow(videoWindow, 25, 19, 800, 600, TRUE);
  }
  if (hideTooltip) hideTooltip();
  // The windows already have their new size here, which the tile rectangles must match.
  if (active && active->IsOpened()) {
    active->ComputeTileRects();
    active->Repaint();
  }
}

}  // namespace player
