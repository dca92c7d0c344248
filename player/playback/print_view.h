// Printing the composed picture of the active source on one page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// The printer: the standard print dialog and the device context calls.
class IPrintDevice {
 public:
  virtual ~IPrintDevice() = default;
  // Shows the print dialog; false on cancel or when there is no printer.
  virtual bool ChoosePrinter() = 0;
  virtual bool StartDocument(const std::string& name) = 0;
  virtual bool StartPage() = 0;
  virtual int HorizontalResolution() = 0;
  virtual void Text(int x, int y, const std::string& text) = 0;
  // A 24-bit bottom-up DIB of imageWidth x imageHeight (rows padded to a
  // multiple of four bytes) stretched to the rectangle.
  virtual void Image(int x, int y, int width, int height, const uint8_t* bottomUp, int imageWidth, int imageHeight) = 0;
  // Returns the EndPage result (below 1 is a failure).
  virtual int EndPage() = 0;
  virtual void EndDocument() = 0;
  virtual void AbortDocument() = 0;
};

// The picture as composed (top-down BGR rows), and whether composing worked.
struct ComposedView {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> image;
};

// Prints one page: the time line (recorder disk only; empty: none) and the
// picture. 1 when a page was printed, else 0. A picture that could not be
// composed is not printed.
int PrintComposedView(IPrintDevice& printer, const ComposedView& view, const std::string& timeLine,
                      const std::string& documentName);

}  // namespace player
