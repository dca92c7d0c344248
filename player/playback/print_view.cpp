#include "player/playback/print_view.h"

#include <cstddef>
#include <cstring>

#include "base/dib_layout.h"

namespace player {

int PrintComposedView(IPrintDevice& printer, const ComposedView& view, const std::string& timeLine,
                      const std::string& documentName) {
  // A picture that was not composed is not printed.
  if (!view.ok || view.width <= 0 || view.height <= 0 ||
      view.image.size() < static_cast<size_t>(view.width) * view.height * 3)
    return 0;
  // A bottom-up DIB: rows in reverse order, each padded to a multiple of
  // four bytes as StretchDIBits reads them.
  const size_t row = static_cast<size_t>(view.width) * 3;
  const size_t stride = static_cast<size_t>(base::DibStride(view.width, 24));
  std::vector<uint8_t> flipped(stride * view.height, 0);
  for (int y = 0; y < view.height; ++y)
    std::memcpy(flipped.data() + stride * (view.height - 1 - y), view.image.data() + row * y, row);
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
