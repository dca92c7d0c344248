// Commands on the picture of the active source: snapshot composition with
// the time stamp, printing, and full screen (Windows build only).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/gdi.h"
#include "player/app/player_globals.h"
#include "player/playback/print_view.h"

namespace player {

// The standard print dialog and the printer's device context.
class GdiPrintDevice : public IPrintDevice {
 public:
  explicit GdiPrintDevice(HWND owner) : owner_(owner) {}
  bool ChoosePrinter() override;
  bool StartDocument(const std::string& name) override;
  bool StartPage() override;
  int HorizontalResolution() override;
  void Text(int x, int y, const std::string& text) override;
  void Image(int x, int y, int width, int height, const uint8_t* bottomUp, int imageWidth, int imageHeight) override;
  int EndPage() override;
  void EndDocument() override;
  void AbortDocument() override;

 private:
  HWND owner_;
  framework::Dc dc_;
};

// Writes the visible tiles of `source` with the engine's time in tile 0 into
// a top-down 24-bit BGR picture of the video window's size.
ComposedView ComposeViewWithTime(PlayerPlayback& playback, ActiveSource source, uint32_t fillRgb);

// Draws text as the composed views carry it (black outline, white text).
void StampText(std::vector<uint8_t>& bgr, int width, int height, int x, int y, const std::string& text);

// Prints the active source's picture; 1 when a page was printed.
int PrintView(PlayerPlayback& playback, IPrintDevice& printer, const std::string& documentName);

// Full screen on: main and video window cover the screen; off: the main
// window at 1024 x 768 and the video window at (25, 19), 800 x 600. Then the
// tooltip is hidden and the active engine recomputes and redraws its tiles.
void SetFullScreen(HWND mainWindow, HWND videoWindow, bool on, IVideoEngine* active,
                   const std::function<void()>& hideTooltip);

}  // namespace player
