// An estimator of the similarity motion between two pictures that shares
// nothing with the engine's block matching: Gauss-Newton on the grey values
// of the whole central region (Lucas-Kanade), coarse to fine.
#pragma once
#include "stabilizer/stabilizer_types.h"
#include "stabilizer/testing/jitter_clip.h"

namespace stabilizer::testing {

// Motion of cur against prev in the engine's convention (a point of cur lies
// at zoom * R(angle) * p + (tx, ty) in prev; y up, origin at the centre),
// measured over the picture less a margin of that fraction on every side,
// refined down to pyramid level `finest` (0: full resolution).
MotionRecord EstimateMotion(const GrayImage& prev, const GrayImage& cur, double margin = 0.12, int finest = 0);

// Mean over consecutive frames of the corner displacement of their motion
// (pixels): how much the picture still moves from frame to frame.
double MeanInterFrameMotion(const std::vector<GrayImage>& frames, double margin = 0.12, int finest = 1);

}  // namespace stabilizer::testing
