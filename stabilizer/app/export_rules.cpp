/*
 * Computes sizes, rates, percentages and display texts from the arguments alone, with no state
 * between calls. AviOutputSize chooses a doubling, and its result goes on to DoubleYuy2 or
 * DoubleRgb24, which take their row length from it. The output buffer must therefore hold the
 * doubled picture, not the input size.
 */
#include "stabilizer/app/export_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace stabilizer {

OutputSize AviOutputSize(int width, int height) {
  OutputSize size{width, height, false, false};
  // At most one doubling applies. Example: 704x240 has 352 >= 240 and becomes 704x480; 640x480 has
  // 320 < 480 and stays; 352x576 becomes 704x576.
  if (width >= 640 && width / 2 >= height) {
    size.height = height * 2;
    size.doubleLines = true;
  } else if (width < height && (height == 480 || height == 576)) {
    size.width = width * 2;
    size.doublePixels = true;
  }
  return size;
}

void DoubleYuy2(const uint8_t* in, int width, int height, const OutputSize& size, uint8_t* out) {
  const size_t inRow = size_t(width) * 2;
  const size_t outRow = size_t(size.width) * 2;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = in + size_t(y) * inRow;
    uint8_t* dst = out + size_t(size.doubleLines ? y * 2 : y) * outRow;
    if (size.doublePixels) {
      for (int x = 0; x + 1 < width; x += 2) {
        const uint8_t* p = src + size_t(x) * 2;
        uint8_t* q = dst + size_t(x) * 4;
        // YUY2 stores one U and one V for two pixels, so both new pairs repeat them. At x = 2 this
        // reads from byte 4 and writes from byte 8.
        q[0] = p[0], q[1] = p[1], q[2] = p[0], q[3] = p[3];
        q[4] = p[2], q[5] = p[1], q[6] = p[2], q[7] = p[3];
      }
    } else {
      std::memcpy(dst, src, inRow);
    }
    // Copies the finished output row, so it must come after the row is filled.
    if (size.doubleLines) std::memcpy(dst + outRow, dst, outRow);
  }
}

void DoubleRgb24(const uint8_t* in, int width, int height, const OutputSize& size, uint8_t* out) {
  const size_t inRow = size_t(width) * 3;
  const size_t outRow = size_t(size.width) * 3;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = in + size_t(y) * inRow;
    uint8_t* dst = out + size_t(size.doubleLines ? y * 2 : y) * outRow;
    if (size.doublePixels) {
      for (int x = 0; x < width; ++x) {
        std::memcpy(dst + size_t(x) * 6, src + size_t(x) * 3, 3);
        std::memcpy(dst + size_t(x) * 6 + 3, src + size_t(x) * 3, 3);
      }
    } else {
      std::memcpy(dst, src, inRow);
    }
    if (size.doubleLines) std::memcpy(dst + outRow, dst, outRow);
  }
}

int FileFrameRate(int64_t framesWritten, int64_t elapsedMs) {
  if (elapsedMs <= 0) elapsedMs = 1;
  // The added frame offsets the truncation: 249 frames in 10,000 ms give 25, where 249 alone would
  // give 24.
  const int64_t rate = (std::max<int64_t>(framesWritten, 0) + 1) * 1000 / elapsedMs;
  return int(std::clamp<int64_t>(rate, 1, 1000));
}

int ProgressPercent(int64_t doneMs, int64_t totalMs) {
  if (totalMs <= 0) return 100;
  return int(std::clamp<int64_t>(doneMs * 100 / totalMs, 0, 100));
}

int MarkerOffset(const storage::FileTime& time, const storage::FileTime& first, int64_t durationMs, int barWidth) {
  if (durationMs <= 0 || barWidth <= 0) return 0;
  // Clamping comes first, so times outside the file land on an end of the bar. Example: 15,000 of
  // 60,000 ms on a bar of 500 gives 125; the file's end gives 500 itself.
  const int64_t ms = std::clamp<int64_t>(storage::DiffMs(time, first), 0, durationMs);
  return int(int64_t(barWidth) * ms / durationMs);
}

std::string StatusText(int step, int percent) {
  // The second modulo keeps negative steps in range: step -1 gives 5 dots, step 0 gives 1.
  const int dots = (step % 5 + 5) % 5 + 1;
  std::string mark(size_t(dots), '.');
  // Padded to five characters so the text behind the dots keeps its position in the string.
  mark.resize(5, ' ');
  char text[96];
  if (percent >= 0) {
    std::snprintf(text, sizeof text, "INITIATING %s   (%02d%%)", mark.c_str(), std::min(percent, 100));
  } else {
    std::snprintf(text, sizeof text, "PROCESSING, PLEASE WAIT %s ", mark.c_str());
  }
  return text;
}

std::string FrameTimeText(const storage::FileTime& time) {
  const storage::SystemTime st = storage::FileTimeToSystemTime(time);
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d, %02d:%02d:%02d.%03d", st.wYear, st.wMonth, st.wDay, st.wHour,
                st.wMinute, st.wSecond, st.wMilliseconds);
  return text;
}

std::string ClockText(const storage::FileTime& time) {
  const storage::SystemTime st = storage::FileTimeToSystemTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", st.wHour, st.wMinute, st.wSecond);
  return text;
}

std::string ExpandMessageText(const std::string& text, const char* enhancerName, const char* programName) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  if (enhancerName && programName) {
    const std::string from = enhancerName;
    // The search goes on behind the inserted name; otherwise a program name that contains the
    // enhancer's name would be replaced again without end.
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + std::strlen(programName))) {
      out.replace(at, from.size(), programName);
    }
  }
  return out;
}

}  // namespace stabilizer
