// Measures the motion of a frame against the frame loaded before it: a luma
// pyramid per frame, one whole-picture match at the coarsest level, 30 x 30
// blocks matched from coarse to fine (level 0 refines twice the vectors of
// level 1 within two pixels), and a robust similarity fit of the level-0 block
// vectors.
#pragma once
#include <string>
#include <vector>

#include "stabilizer/block_match.h"
#include "stabilizer/pyramid_image.h"
#include "stabilizer/similarity_fit.h"
#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

// Constants of the analysis (fixed).
struct AnalysisConstants {
  int blockSize = 30;
  int coarseSearchPercent = 40;
  int fineSearchRadius = 4;
  int acceptThousandths = 300;
  int peakMarginThousandths = 4;
  int samplingStep = 2;
  int minInlierPercent = 5;
  double outlierDistance = kOutlierDistance;
  // Level 0 is matched too, in a small window around twice the level-1
  // vector: twice a half-resolution vector alone is up to 0.3 pixels off.
  int firstMatchedLevel = 0;
  int refineRadius = 2;
};

// Marks a block without a vector at a level.
constexpr double kNoVector = -583265354.623;

class MotionAnalyzer {
 public:
  // Sizes the pyramids and blocks for frames of width x height; false with a
  // reason for a size that cannot be analysed (under 40 or over 4096 pixels
  // a side, or an odd width, which YUY2 cannot hold).
  bool Init(int width, int height, std::string* reason);
  void Release();
  bool Ready() const { return levels_ > 0; }

  // Loads a YUY2 frame (rows of width * 2 bytes) into pyramid set `which`
  // (0 or 1) and reduces it level by level.
  void LoadFrame(const uint8_t* yuy2, int which);
  // Motion of the frame in set `current` against the frame in the other set.
  MotionRecord Measure(int current);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Levels() const { return levels_; }
  int BlocksAcross() const { return blocksAcross_; }
  int BlocksDown() const { return blocksDown_; }
  // Blocks flagged by the last fit, and the blocks that had a vector.
  int LastInliers() const { return lastInliers_; }
  int LastVectors() const { return lastVectors_; }
  // Level-0 block vectors of the last Measure (kNoVector where none), row-major.
  const std::vector<double>& VectorsX() const { return vx_; }
  const std::vector<double>& VectorsY() const { return vy_; }

 private:
  void MatchLevel(int level, const std::vector<CPyramidImage>& cur, const std::vector<CPyramidImage>& prev);

  AnalysisConstants k_;
  int width_ = 0;
  int height_ = 0;
  int levels_ = 0;
  int blocksAcross_ = 0;
  int blocksDown_ = 0;
  std::vector<CPyramidImage> pyramid_[2];
  // Vectors of the level being matched and of its parent level (swapped).
  std::vector<double> vx_, vy_, parentX_, parentY_;
  int parentCols_ = 0;
  int parentRows_ = 0;
  std::vector<double> centreX_, centreY_;
  std::vector<BlockVector> fitSet_;
  NccScratch scratch_;
  NccLevel prepared_;
  int lastInliers_ = 0;
  int lastVectors_ = 0;
};

}  // namespace stabilizer
