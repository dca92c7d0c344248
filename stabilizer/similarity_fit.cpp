/*
 * Fits one shift, rotation and zoom to many block vectors while setting outliers aside.
 * FitSimilarityRobust alternates between a least-squares fit over the flagged blocks and a
 * residual check that clears or restores flags, so the flags in the caller's vector are both its
 * working state and part of its result. Each fit reduces to a 4 x 4 system for SolveLinearSystem,
 * and MotionFromParameters turns the final parameters into a motion record.
 */
#include "stabilizer/similarity_fit.h"

#include <cmath>
#include <new>

namespace stabilizer {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

}  // namespace

int SolveLinearSystem(int n, const double* matrix, double* x) {
  if (n <= 0) return kSingular;
  // Elimination overwrites its matrix, so it runs on a copy and leaves the caller's intact.
  std::vector<double> a;
  std::vector<double> scale;
  std::vector<int> order;
  try {
    a.assign(matrix, matrix + size_t(n) * size_t(n + 1));
    scale.resize(size_t(n));
    order.resize(size_t(n));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const int w = n + 1;
  for (int i = 0; i < n; ++i) {
    // Rows are swapped through order only; the data stays in place.
    order[i] = i;
    double s = 0.0;
    for (int j = 0; j < n; ++j) s = std::fmax(s, std::fabs(a[size_t(i) * w + j]));
    if (!(s > 0.0)) return kSingular;
    scale[i] = s;
  }
  for (int col = 0; col < n - 1; ++col) {
    int pivot = col;
    double bestRatio = -1.0;
    for (int k = col; k < n; ++k) {
      // Dividing by the row's largest coefficient keeps a row that is merely scaled up from
      // winning the pivot.
      const double ratio = std::fabs(a[size_t(order[k]) * w + col]) / scale[order[k]];
      if (ratio > bestRatio) {
        bestRatio = ratio;
        pivot = k;
      }
    }
    if (!(bestRatio > 0.0)) return kSingular;
    std::swap(order[col], order[pivot]);
    const double* prow = &a[size_t(order[col]) * w];
    for (int k = col + 1; k < n; ++k) {
      double* row = &a[size_t(order[k]) * w];
      const double f = row[col] / prow[col];
      for (int j = col; j < w; ++j) row[j] -= f * prow[j];
    }
  }
  if (!(std::fabs(a[size_t(order[n - 1]) * w + n - 1]) > 0.0)) return kSingular;
  std::vector<double> result(size_t(n), 0.0);
  for (int i = n - 1; i >= 0; --i) {
    const double* row = &a[size_t(order[i]) * w];
    double s = row[n];
    for (int j = i + 1; j < n; ++j) s -= row[j] * result[j];
    result[i] = s / row[i];
  }
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(result[i])) return kSingular;
  }
  for (int i = 0; i < n; ++i) x[i] = result[i];
  return kSolved;
}

bool FitSimilarityLeastSquares(const std::vector<BlockVector>& blocks, double p[4]) {
  // The normal equations of rows [1, 0, Y, X] (vx) and [0, 1, X, -Y] (vy)
  // hold only these sums; the other entries are 0 or repeat them.
  double n = 0, sx = 0, sy = 0, srr = 0, svx = 0, svy = 0, sa = 0, sb = 0;
  for (const BlockVector& b : blocks) {
    if (!b.flagged) continue;
    n += 1.0;
    sx += b.X;
    sy += b.Y;
    srr += b.Y * b.Y + b.X * b.X;
    svx += b.vx;
    svy += b.vy;
    sa += b.Y * b.vx + b.X * b.vy;
    sb += b.X * b.vx + -b.Y * b.vy;
  }
  // Each block adds two equations, so two blocks at different centres are the least that can fix
  // four unknowns.
  const double m[4][5] = {
      {n, 0, sy, sx, svx},
      {0, n, sx, -sy, svy},
      {sy, sx, srr, 0, sa},
      {sx, -sy, 0, srr, sb},
  };
  return SolveLinearSystem(4, &m[0][0], p) == kSolved;
}

double SquaredResidual(const BlockVector& b, const double p[4]) {
  const double ex = b.vx - p[0] - p[2] * b.Y - p[3] * b.X;
  const double ey = b.vy - p[1] - p[2] * b.X + p[3] * b.Y;
  return ex * ex + ey * ey;
}

int FitSimilarityRobust(std::vector<BlockVector>& blocks, double p[4]) {
  // Compared with squared residuals, so 4.0 becomes 16; a block at exactly 16 is dropped and not
  // re-admitted.
  const double limit = kOutlierDistance * kOutlierDistance;
  for (int i = 0; i < 4; ++i) p[i] = 0.0;
  bool haveFit = false;
  for (int pass = 0; pass < kMaxRobustPasses; ++pass) {
    // One block goes per fit, since a single bad vector can pull the fit and make good blocks look
    // wrong.
    for (;;) {
      double q[4];
      if (!FitSimilarityLeastSquares(blocks, q)) break;  // keep the previous fit (zero before the first)
      for (int i = 0; i < 4; ++i) p[i] = q[i];
      haveFit = true;
      double worst = -1.0;
      BlockVector* worstBlock = nullptr;
      for (BlockVector& b : blocks) {
        if (!b.flagged) continue;
        const double r = SquaredResidual(b, p);
        if (r > worst) {
          worst = r;
          worstBlock = &b;
        }
      }
      if (worstBlock == nullptr || worst < limit) break;
      worstBlock->flagged = false;
    }
    if (!haveFit) break;
    // Re-admitted blocks change the fit, so another pass must follow; the pass limit ends a
    // block's endless swing between dropped and restored.
    bool readmitted = false;
    for (BlockVector& b : blocks) {
      if (!b.flagged && SquaredResidual(b, p) < limit) {
        b.flagged = true;
        readmitted = true;
      }
    }
    if (!readmitted) break;
  }
  int inliers = 0;
  for (const BlockVector& b : blocks) inliers += b.flagged ? 1 : 0;
  return inliers;
}

MotionRecord MotionFromParameters(const double p[4]) {
  MotionRecord r;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(p[i])) return r;
  }
  r.tx = p[0];
  r.ty = p[1];
  // p2 = 0.1 with p3 = 0 gives zoom 1.005 and angle 5.71 degrees.
  const double a = 1.0 + p[3];
  r.zoom = std::sqrt(a * a + p[2] * p[2]);
  r.angle = r.zoom > 0.0 ? std::atan2(p[2], a) * kRadiansToDegrees : 0.0;
  return r;
}

}  // namespace stabilizer
