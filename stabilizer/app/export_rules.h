// The arithmetic of the stabiliser's exports and displays: the output size
// of the AVI exports with its line and pixel doubling, the frame rate a
// finished file is given, progress in percent, the status and time texts,
// and the segment markers' places on the play bar.
#pragma once
#include <cstdint>
#include <string>

#include "storage/file_time.h"

namespace stabilizer {

struct OutputSize {
  int width = 0;
  int height = 0;
  bool doubleLines = false;   // every line written twice
  bool doublePixels = false;  // every pixel written twice side by side
};

// From the frame's size: at least 640 wide and half as high or less -> lines
// doubled; narrower than high with 480 or 576 lines -> pixels doubled;
// otherwise as it is.
OutputSize AviOutputSize(int width, int height);

// Copies a width x height picture into out (of the output size) with the
// doubling of size applied. YUY2: pixel pair Y0 U Y1 V becomes
// Y0 U Y0 V, Y1 U Y1 V. RGB24: a doubled pixel repeats its three bytes.
void DoubleYuy2(const uint8_t* in, int width, int height, const OutputSize& size, uint8_t* out);
void DoubleRgb24(const uint8_t* in, int width, int height, const OutputSize& size, uint8_t* out);

// Whole frames per second of a finished file: (frames + 1) * 1000 / elapsed,
// elapsed at least 1 ms, and at least 1.
int FileFrameRate(int64_t framesWritten, int64_t elapsedMs);

// done * 100 / total in 0..100; 100 for a range of no length.
int ProgressPercent(int64_t doneMs, int64_t totalMs);

// The play bar offset of a time: barWidth * (t - first) / duration, clamped
// to the bar; 0 for a file of no duration.
int MarkerOffset(const storage::FileTime& time, const storage::FileTime& first, int64_t durationMs, int barWidth);

// "INITIATING .     " to "INITIATING ..... " with "  (%02d%%)" for a
// percent of 0 or more; "PROCESSING, PLEASE WAIT ." ... without a percent.
std::string StatusText(int step, int percent);

// "%04d/%02d/%02d, %02d:%02d:%02d.%03d" of a frame time (no time zone).
std::string FrameTimeText(const storage::FileTime& time);

// "%H:%M:%S" of a time, for the begin and end labels.
std::string ClockText(const storage::FileTime& time);

// A language text made ready to show: "\n" written as backslash and n
// in a language file becomes a line break; with a program name given, the
// enhancer's name in the text becomes it.
std::string ExpandMessageText(const std::string& text, const char* enhancerName = nullptr,
                              const char* programName = nullptr);

}  // namespace stabilizer
