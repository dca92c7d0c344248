// Block matching by normalised cross-correlation between two pyramid levels
// of equal size, with a distinct-peak test and parabolic sub-pixel refinement.
#pragma once
#include <cstdint>
#include <vector>

#include "stabilizer/pyramid_image.h"

namespace stabilizer {

struct NccSearch {
  int rx = 0;  // search radii: offsets -rx..rx, -ry..ry
  int ry = 0;
  int bw = 0;  // block size in the current level
  int bh = 0;
  int x0 = 0;  // block origin in the current level
  int y0 = 0;
  int px = 0;  // predicted origin in the previous level
  int py = 0;
  double threshold = 0.0;  // best score must reach this
  double margin = 0.0;     // best must exceed the best score outside its 3x3 neighbourhood by this
  int step = 1;            // sampling step over the block's rows and columns
};

// Work space of a search, reused from one search to the next.
struct NccScratch {
  std::vector<double> scores;  // (2 ry + 1) x (2 rx + 1), row-major, dy outer
  int rows = 0;
  int cols = 0;
  std::vector<uint32_t> k;
  std::vector<int64_t> sumK, sumKK;
};

// Fewer samples than this give a block no score at an offset.
constexpr int kMinNccSamples = 36;

// Finds the offset (ox, oy) of the block in the previous level relative to
// the predicted origin. False when there is no accepted, distinct peak.
bool MatchBlockNcc(const CPyramidImage& cur, const CPyramidImage& prev, const NccSearch& search, NccScratch& scratch,
                   double* ox, double* oy);

}  // namespace stabilizer
