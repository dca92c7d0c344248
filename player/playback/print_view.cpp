#include "player/playback/print_view.h"

#include <cstddef>

#include "storage/picture_flip.h"

namespace player {

int PrintComposedView(IPrintDevice& printer, const ComposedView& view, const std::string& timeLine,
                      const std::string& documentName) {
  // Composition failures used to print whatever the buffer held.
  if (!view.ok || view.width <= 0 || view.height <= 0 ||
      view.image.size() < static_cast<size_t>(view.width) * view.height * 3)
    return 0;
  // A bottom-up DIB: rows in reverse order.
  const size_t bytes = static_cast<size_t>(view.width) * view.height * 3;
  std::vector<uint8_t> flipped(view.image.begin(), view.image.begin() + static_cast<std::ptrdiff_t>(bytes));
  storage::FlipRowsVertically(flipped.data(), 24, view.height, view.width);
  if (!printer.ChoosePrinter()) return 0;
  if (!printer.StartDocument(documentName)) return 0;
  if (!printer.StartPage()) {
    printer.AbortDocument();
    return 0;
  }
  const int hres = printer.HorizontalResolution();
  const int margin = hres / 32;
  const int width = hres - 2 * margin;
  const int height = static_cast<int>(static_cast<int64_t>(width) * view.height / view.width);
  if (!timeLine.empty()) printer.Text(margin, margin + 200, timeLine);
  printer.Image(margin, margin + 400, width, height, flipped.data(), view.width, view.height);
  if (printer.EndPage() < 1) {
    printer.AbortDocument();
    return 0;
  }
  printer.EndDocument();
  return 1;
}

}  // namespace player
