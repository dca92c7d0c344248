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

// A previous level prepared for searches with one sampling step: split into
// step x step planes by the phase of each pixel on the sampling grid, so
// that the samples of any offset are contiguous rows of one plane. Valid
// while the level is unchanged.
struct NccLevel {
  const CPyramidImage* prev = nullptr;
  int step = 0;
  struct Phase {
    int w = 0;
    int h = 0;
    int stride = 0;  // w and 8 columns of zeros
    std::vector<int16_t> v;
  };
  std::vector<Phase> phases;
};
void PrepareNccLevel(const CPyramidImage& prev, int step, NccLevel* level);

// Work space of a search, reused from one search to the next.
struct NccScratch {
  std::vector<double> scores;  // (2 ry + 1) x (2 rx + 1), row-major, dy outer
  int rows = 0;                // sampling grid of the block
  int cols = 0;
  int kStride = 0;
  std::vector<int16_t> k;  // rows of kStride, readable 8 past cols
  std::vector<uint32_t> sumK, sumKK;
  struct Span {
    int lo = 0, hi = 0, phase = 0, first = 0;
  };
  std::vector<Span> colSpan;  // per offset column
  NccLevel level;             // for searches not given a prepared level
};

// Fewer samples than this give a block no score at an offset.
constexpr int kMinNccSamples = 36;
// Blocks of more samples are refused: their sums could reach 2^32.
constexpr int kMaxNccSamples = 66051;

// Finds the offset (ox, oy) of the block in the previous level relative to
// the predicted origin. False when there is no accepted, distinct peak.
bool MatchBlockNcc(const CPyramidImage& cur, const NccLevel& prev, const NccSearch& search, NccScratch& scratch,
                   double* ox, double* oy);
// The same, preparing the previous level for this one search.
bool MatchBlockNcc(const CPyramidImage& cur, const CPyramidImage& prev, const NccSearch& search, NccScratch& scratch,
                   double* ox, double* oy);

}  // namespace stabilizer
