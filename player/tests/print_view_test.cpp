/*
 * Runs PrintComposedView against a fake printer that logs the print calls in order and keeps a
 * copy of the picture bytes handed to it. The tests build a composed view, print it, then compare
 * the return value, the call log and the copied bytes. The view is stored top row first and the
 * printer gets it bottom row first with padded rows, so both row order and row length are checked.
 * Refusals and failures are set in the view or in the printer's fields before the print call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/playback/print_view.h"

namespace player {

namespace {

class RecordingPrinter : public IPrintDevice {
 public:
  bool ChoosePrinter() override {
    calls += "choose;";
    return choose;
  }
  bool StartDocument(const std::string& n) override {
    calls += "doc " + n + ";";
    return true;
  }
  bool StartPage() override {
    calls += "page;";
    return true;
  }
  // With 3200 here the picture is expected 3000 wide, which leaves 100 on both sides, and 3000 x
  // 600 / 800 = 2250 high.
  int HorizontalResolution() override { return 3200; }
  void Text(int x, int y, const std::string& t) override {
    calls += "text " + std::to_string(x) + "," + std::to_string(y) + " " + t + ";";
  }
  void Image(int x, int y, int w, int h, const uint8_t* bits, int iw, int ih) override {
    calls += "image " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" +
             std::to_string(h) + " of " + std::to_string(iw) + "x" + std::to_string(ih) + ";";
    firstByte = bits[0];
    // What StretchDIBits reads of a 24-bit DIB: rows of a whole number of
    // 32-bit words.
    dibStride = static_cast<size_t>((iw * 24 + 31) / 32 * 4);
    // For width 1023 a row is (24552 + 31) / 32 x 4 = 3072 bytes, 3 more than its pixels take. The
    // copy reads that padding too, so the caller's buffer must hold it for the last row as well.
    dib.assign(bits, bits + dibStride * static_cast<size_t>(ih));
  }
  int EndPage() override {
    calls += "endpage;";
    return endPage;
  }
  void EndDocument() override { calls += "enddoc;"; }
  void AbortDocument() override { calls += "abort;"; }
  std::string calls;
  bool choose = true;
  int endPage = 1;
  uint8_t firstByte = 0;
  size_t dibStride = 0;
  std::vector<uint8_t> dib;
};

ComposedView View(bool ok) {
  ComposedView v;
  v.ok = ok;
  v.width = 800;
  v.height = 600;
  v.image.assign(800 * 600 * 3, 0);
  v.image[(599 * 800) * 3] = 0x77;  // bottom row first in the bottom-up DIB
  return v;
}

TEST(PrintView, DiskSourcePrintsTimeLineAndPicture) {
  RecordingPrinter p;
  EXPECT_EQ(PrintComposedView(p, View(true), "2026/03/04 10:20:30", "Lumeno"), 1);
  EXPECT_EQ(p.calls,
            "choose;doc Lumeno;page;text 100,300 2026/03/04 10:20:30;image 100,500 3000x2250 of 800x600;endpage;"
            "enddoc;");
  EXPECT_EQ(p.firstByte, 0x77);
}

// Widths whose rows of 3 bytes a pixel are not a whole number of 32-bit
// words print as GDI reads them.
TEST(PrintView, EveryPixelReachesThePrinterWhereGdiReadsIt) {
  // Rows of 800 pixels need no padding; 1023, 1366 and 1 need 3, 2 and 1 bytes.
  for (int width : {800, 1023, 1366, 1}) {
    SCOPED_TRACE(width);
    ComposedView v;
    v.ok = true;
    v.width = width;
    v.height = 7;
    v.image.resize(static_cast<size_t>(width) * 7 * 3);
    // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern along the picture, so a
    // misplaced row is unlikely to match by chance.
    for (size_t i = 0; i < v.image.size(); ++i) v.image[i] = static_cast<uint8_t>(i * 7 + i / 251);
    RecordingPrinter p;
    ASSERT_EQ(PrintComposedView(p, v, "", "Lumeno"), 1);
    ASSERT_EQ(p.dib.size(), p.dibStride * 7);
    int wrong = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < width; ++x)
        for (int b = 0; b < 3; ++b) {
          const uint8_t composed = v.image[(static_cast<size_t>(y) * width + x) * 3 + b];
          // Row y of the view lies at row 6 - y of the DIB, and rows advance by the padded stride,
          // not by width x 3.
          const uint8_t printed = p.dib[p.dibStride * static_cast<size_t>(6 - y) + static_cast<size_t>(x) * 3 + b];
          wrong += composed != printed;
        }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PrintView, FolderSourcePrintsNoTextLine) {
  RecordingPrinter p;
  EXPECT_EQ(PrintComposedView(p, View(true), "", "Lumeno"), 1);
  EXPECT_EQ(p.calls.find("text"), std::string::npos);
}

TEST(PrintView, FailuresPrintNothing) {
  RecordingPrinter notComposed;
  EXPECT_EQ(PrintComposedView(notComposed, View(false), "", "Lumeno"), 0);
  EXPECT_EQ(notComposed.calls, "");  // not even the dialog
  RecordingPrinter cancelled;
  cancelled.choose = false;
  EXPECT_EQ(PrintComposedView(cancelled, View(true), "", "Lumeno"), 0);
  EXPECT_EQ(cancelled.calls, "choose;");
  // A failed page end must abort the document, since ending it normally would count as success.
  RecordingPrinter failedPage;
  failedPage.endPage = 0;
  EXPECT_EQ(PrintComposedView(failedPage, View(true), "", "Lumeno"), 0);
  EXPECT_NE(failedPage.calls.find("endpage;abort;"), std::string::npos);
  EXPECT_EQ(failedPage.calls.find("enddoc"), std::string::npos);
}

}  // namespace

}  // namespace player
