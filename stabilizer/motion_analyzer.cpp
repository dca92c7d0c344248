/*
 * Estimates the motion between two frames from coarse to fine. LoadFrame fills one of two luma
 * pyramids, and Measure matches it against the other: a whole-picture search at the coarsest level
 * gives one vector, which MatchLevel hands down from block to block, doubling it per level and
 * refining it. Blocks that still have a vector at level 0 go into a robust similarity fit, whose
 * parameters become the record if enough blocks agree. Init must succeed and both pyramids must be
 * loaded before Measure gives a meaningful result.
 */
#include "stabilizer/motion_analyzer.h"

#include <algorithm>
#include <cmath>

namespace stabilizer {

bool MotionAnalyzer::Init(int width, int height, std::string* reason) {
  // Releasing first leaves levels_ at 0 when the size is refused, so LoadFrame and Measure return
  // early instead of working with an earlier size.
  Release();
  if (width < kMinFrameSide || height < kMinFrameSide) {
    if (reason)
      *reason = "frame " + std::to_string(width) + " x " + std::to_string(height) + " is too small to analyse";
    return false;
  }
  if (width > kMaxFrameSide || height > kMaxFrameSide || width % 2 != 0) {
    if (reason) *reason = "frame size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported";
    return false;
  }
  width_ = width;
  height_ = height;
  levels_ = PyramidLevelCount(width, height);
  blocksAcross_ = width / k_.blockSize;
  blocksDown_ = height / k_.blockSize;
  for (auto& set : pyramid_) {
    set.resize(size_t(levels_));
    for (int l = 0; l < levels_; ++l) set[l].Allocate(width >> l, height >> l);
  }
  // Level 0 has the most blocks; coarser levels use just the front of these arrays, packed by
  // their own column count. Vectors and parents need equal sizes because Measure swaps them.
  const size_t blocks = size_t(blocksAcross_) * size_t(blocksDown_);
  vx_.assign(blocks, kNoVector);
  vy_.assign(blocks, kNoVector);
  parentX_.assign(blocks, kNoVector);
  parentY_.assign(blocks, kNoVector);
  centreX_.resize(blocks);
  centreY_.resize(blocks);
  for (int j = 0; j < blocksDown_; ++j) {
    for (int k = 0; k < blocksAcross_; ++k) {
      // Centres are relative to the middle of the picture, X to the right and Y upwards. With
      // blocks of 16 in a width of 352, the first X would be 8 - 176 = -168.
      centreX_[size_t(j) * blocksAcross_ + k] = k_.blockSize * k + k_.blockSize / 2 - width / 2.0;
      centreY_[size_t(j) * blocksAcross_ + k] = height / 2.0 - (k_.blockSize * j + k_.blockSize / 2);
    }
  }
  fitSet_.reserve(blocks);
  return true;
}

void MotionAnalyzer::Release() {
  width_ = height_ = levels_ = blocksAcross_ = blocksDown_ = 0;
  for (auto& set : pyramid_) set.clear();
  vx_.clear();
  vy_.clear();
  parentX_.clear();
  parentY_.clear();
  centreX_.clear();
  centreY_.clear();
  fitSet_.clear();
}

void MotionAnalyzer::LoadFrame(const uint8_t* yuy2, int which) {
  if (levels_ == 0) return;
  // Only the lowest bit selects the pyramid, so a running frame number alternates between the two.
  std::vector<CPyramidImage>& set = pyramid_[which & 1];
  set[0].LoadLuma(width_, height_, yuy2, width_ * 2);
  for (int l = 1; l < levels_; ++l) set[l - 1].Reduce(set[l]);
}

void MotionAnalyzer::MatchLevel(int level, const std::vector<CPyramidImage>& cur,
                                const std::vector<CPyramidImage>& prev) {
  const int bs = k_.blockSize;
  PrepareNccLevel(prev[level], k_.samplingStep, &prepared_);
  const int cols = cur[level].Width() / bs;
  const int rows = cur[level].Height() / bs;
  for (int j = 0; j < rows; ++j) {
    for (int k = 0; k < cols; ++k) {
      const size_t out = size_t(j) * cols + k;
      // After a swap these arrays hold vectors of another level, so each block is reset before any
      // path that skips it.
      vx_[out] = vy_[out] = kNoVector;
      if (parentCols_ <= 0 || parentRows_ <= 0) continue;
      // The clamp serves blocks without a parent of their own: with 15 columns over 7, column 14
      // halves to 7 and uses 6. Under the single coarsest vector, every block maps to entry 0.
      const size_t in = size_t(std::min(j / 2, parentRows_ - 1)) * parentCols_ + std::min(k / 2, parentCols_ - 1);
      const double px = parentX_[in];
      const double py = parentY_[in];
      if (px == kNoVector || py == kNoVector) continue;
      if (level < k_.firstMatchedLevel) {
        vx_[out] = 2.0 * px;
        vy_[out] = 2.0 * py;
        continue;
      }
      // The search needs a whole-pixel centre. A parent of 1.3 doubles to 2.6 and is searched
      // around 3; the match then returns an offset from 3, so xi is added back.
      const int xi = int(std::floor(2.0 * px + 0.5));
      const int yi = int(std::floor(2.0 * py + 0.5));
      NccSearch s;
      s.rx = s.ry = level == 0 ? k_.refineRadius : k_.fineSearchRadius;
      s.bw = s.bh = bs;
      s.x0 = bs * k;
      s.y0 = bs * j;
      s.px = s.x0 + xi;
      s.py = s.y0 + yi;
      s.threshold = k_.acceptThousandths / 1000.0;
      s.margin = k_.peakMarginThousandths / 1000.0;
      s.step = k_.samplingStep;
      double ox = 0.0, oy = 0.0;
      // Above level 0 a refused match leaves kNoVector, and the finer blocks that take this one as
      // parent get no vector either.
      if (MatchBlockNcc(cur[level], prepared_, s, scratch_, &ox, &oy)) {
        vx_[out] = xi + ox;
        vy_[out] = yi + oy;
      } else if (level == 0) {
        // No distinct peak this close: the block keeps its level-1 vector.
        vx_[out] = 2.0 * px;
        vy_[out] = 2.0 * py;
      }
    }
  }
  // Set only after the loop, which still indexes the parents by their own grid size.
  parentCols_ = cols;
  parentRows_ = rows;
}

MotionRecord MotionAnalyzer::Measure(int current) {
  lastInliers_ = lastVectors_ = 0;
  if (levels_ == 0) return MotionRecord{};
  const std::vector<CPyramidImage>& cur = pyramid_[current & 1];
  const std::vector<CPyramidImage>& prev = pyramid_[(current & 1) ^ 1];
  const int top = levels_ - 1;

  // The coarsest level as one block against the whole previous level.
  NccSearch s;
  s.bw = cur[top].Width();
  s.bh = cur[top].Height();
  s.rx = s.bw * k_.coarseSearchPercent / 100;
  s.ry = s.bh * k_.coarseSearchPercent / 100;
  s.threshold = 0.0;
  s.margin = 0.0;
  s.step = 1;
  double ox = 0.0, oy = 0.0;
  const bool coarse = MatchBlockNcc(cur[top], prev[top], s, scratch_, &ox, &oy);
  // A failed coarse search spreads kNoVector down to every block, which leaves the fit without
  // vectors.
  parentX_[0] = coarse ? ox : kNoVector;
  parentY_[0] = coarse ? oy : kNoVector;
  parentCols_ = parentRows_ = 1;

  if (top == 0) {
    // A single level: every block takes the whole-picture vector.
    std::fill(vx_.begin(), vx_.end(), parentX_[0]);
    std::fill(vy_.begin(), vy_.end(), parentY_[0]);
  }
  for (int level = top - 1; level >= 0; --level) {
    MatchLevel(level, cur, prev);
    // Results become the parents of the next finer level without copying. Level 0 is not swapped,
    // so the final vectors stay in vx_ and vy_.
    if (level > 0) {
      std::swap(vx_, parentX_);
      std::swap(vy_, parentY_);
    }
  }

  fitSet_.clear();
  for (size_t i = 0; i < vx_.size(); ++i) {
    if (vx_[i] == kNoVector || vy_[i] == kNoVector) continue;
    BlockVector b;
    b.X = centreX_[i];
    b.Y = centreY_[i];
    b.vx = vx_[i];
    b.vy = vy_[i];
    fitSet_.push_back(b);
  }
  lastVectors_ = int(fitSet_.size());
  double p[4] = {0.0, 0.0, 0.0, 0.0};
  const int inliers = FitSimilarityRobust(fitSet_, p);
  lastInliers_ = inliers;
  const int blocks = blocksAcross_ * blocksDown_;
  // The share is taken of all blocks, so those without a vector count against it. The division
  // truncates: 98 inliers of 330 blocks give 29, which misses a minimum of 30.
  if (blocks <= 0 || inliers * 100 / blocks < k_.minInlierPercent) return MotionRecord{};
  return MotionFromParameters(p);
}

}  // namespace stabilizer
