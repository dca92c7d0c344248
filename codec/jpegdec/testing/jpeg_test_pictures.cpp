/*
 * Paints a repeatable RGB picture and turns such pictures into JPEG bytes by way of an external
 * tool. The pixels follow from the size and seed alone, so a test gets the same input on each run.
 * For compression, the picture is written as a binary PPM or PGM, cjpeg is run on it through the
 * shell, and the output is read back. The folder must already exist, and both files stay in it.
 */
#include "codec/jpegdec/testing/jpeg_test_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/testing/file_bytes.h"

namespace jpegtest {

RgbPicture MakeTestPicture(int width, int height, uint32_t seed) {
  RgbPicture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  uint32_t state = seed * 2654435761u + 12345u;
  // Takes the high bits of the generator, because the low bits of a power-of-two modulus repeat
  // quickly. The result is -8 to 7.
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) & 15) - 8;
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A width of 1 would otherwise divide by zero.
      int r = 40 + 160 * x / (width > 1 ? width - 1 : 1);
      int g = 30 + 180 * y / (height > 1 ? height - 1 : 1);
      int b = 128 + static_cast<int>(90 * std::sin((x + 2 * y) * 0.05));
      const int dx = x - width / 3, dy = y - height / 2;
      if (dx * dx + dy * dy < (width * width) / 36) {  // a disc with a hard edge
        r = 230;
        g = 40;
        b = 60;
      }
      if (x > width * 2 / 3 && y < height / 3 && ((x / 2) & 1)) {  // fine stripes
        r = g = b = 250;
      }
      if (y > height * 3 / 4 && x < width / 4) {  // a dark block
        r = g = b = 12;
      }
      // Blue gets the opposite sign, so the noise reaches chroma as well as luma.
      const int n = noise();
      uint8_t* px = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      px[0] = static_cast<uint8_t>(std::clamp(r + n, 0, 255));
      px[1] = static_cast<uint8_t>(std::clamp(g + n, 0, 255));
      px[2] = static_cast<uint8_t>(std::clamp(b - n, 0, 255));
    }
  }
  return p;
}

std::vector<uint8_t> CompressWithCjpeg(const RgbPicture& picture, const std::string& options, bool grey,
                                       const std::string& folder, const std::string& name) {
  const std::string source = folder + "/" + name + (grey ? ".pgm" : ".ppm");
  const std::string target = folder + "/" + name + ".jpg";
  {
    // The inner scope closes the stream, which flushes the file before cjpeg opens it.
    std::ofstream out(source, std::ios::binary);
    out << (grey ? "P5\n" : "P6\n") << picture.width << " " << picture.height << "\n255\n";
    if (grey) {
      for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        // The weights add up to 256, so white stays 255.
        const int luma = (picture.rgb[i] * 77 + picture.rgb[i + 1] * 150 + picture.rgb[i + 2] * 29) >> 8;
        out.put(static_cast<char>(luma));
      }
    } else {
      out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    }
  }
  const std::string command = "cjpeg " + options + " -outfile '" + target + "' '" + source + "'";
  if (std::system(command.c_str()) != 0) return {};
  return base::testing::ReadFileBytes(target);
}

}  // namespace jpegtest
