// Robust least-squares fit of a similarity motion (shift, rotation, zoom) to
// block vectors, and the small linear solver it uses.
#pragma once
#include <vector>

#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

enum SolveResult : int { kSolved = 0, kSingular = 1, kOutOfMemory = 2 };

// Solves the n x (n + 1) augmented system (row-major, right-hand side last)
// by Gaussian elimination with scaled partial pivoting. x is written only
// when the result is kSolved.
int SolveLinearSystem(int n, const double* matrix, double* x);

// One block of the fit: its centre relative to the picture centre (X to the
// right, Y down) and its vector (previous minus current position, vx to the
// right and vy up).
struct BlockVector {
  double X = 0.0;
  double Y = 0.0;
  double vx = 0.0;
  double vy = 0.0;
  bool flagged = true;
};

// The model: vx = p0 + p2 Y + p3 X, vy = p1 + p2 X - p3 Y.
// Least squares over the flagged blocks; false when the system is singular.
bool FitSimilarityLeastSquares(const std::vector<BlockVector>& blocks, double p[4]);

// Squared residual of one block under p.
double SquaredResidual(const BlockVector& b, const double p[4]);

constexpr double kOutlierDistance = 4.0;
constexpr int kMaxRobustPasses = 100;

// Drops the worst block while its residual is at least the outlier distance,
// then re-admits every block that fits again, until nothing is re-admitted
// (at most 100 passes). A singular first fit gives zero motion; a later
// singular fit keeps the previous one. Returns the number of flagged blocks.
int FitSimilarityRobust(std::vector<BlockVector>& blocks, double p[4]);

// The motion record of parameters p: zoom = |(1 + p3, p2)|, angle the one
// whose tangent is p2 / (1 + p3). Parameters that are not finite give no motion.
MotionRecord MotionFromParameters(const double p[4]);

}  // namespace stabilizer
