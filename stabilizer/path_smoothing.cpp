/*
 * Turns a slot's frame-to-frame motion into one sampling matrix per frame. The motions are summed
 * into shift and angle paths, each path is smoothed, and the gap between smoothed and summed path
 * becomes the frame's correction. Only then can the border-free zoom be searched, since it depends
 * on the finished shift and angle; its logarithm is smoothed in turn before the matrices are
 * built. A failure in any series drops the corrections of the whole slot.
 */
#include "stabilizer/path_smoothing.h"

#include <algorithm>
#include <cmath>

namespace stabilizer {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kQ26 = 67108864.0;
// Matrix entries are kept within +-2^40 (16,384 pixels in Q26), so the
// warp's 64-bit position sums can never overflow.
constexpr double kMatrixLimit = 1099511627776.0;

// Each entry divides 10 to give a starting data weight, so larger numbers smooth more: 10 gives
// 1.0, 100000 gives 0.0001.
constexpr SmoothingWeights kWeights[kSmoothnessLevels] = {
    {10, 10, 10, 10},
    {400, 400, 400, 1500},
    {4000, 4000, 400, 1500},
    {10000, 10000, 1000, 5000},
    {100000, 100000, 100000, 100000},
};

// Rounds to the nearest Q26 step and clamps before the cast, because casting an out-of-range
// double to int64_t is undefined. 1.5 becomes 100,663,296.
int64_t ToQ26(double v) {
  double q = std::floor(v * kQ26 + 0.5);
  if (!(q > -kMatrixLimit)) q = -kMatrixLimit;  // also NaN
  if (q > kMatrixLimit) q = kMatrixLimit;
  return int64_t(q);
}

// Thomas algorithm for -y[j-1] + (w[j] + 2) y[j] - y[j+1] = w[j] x[j],
// j = lo..hi, with y[lo-1] and y[hi+1] known.
void SolveInner(int lo, int hi, const double* x, double* y, const double* w) {
  if (hi < lo) return;
  const int m = hi - lo + 1;
  std::vector<double> c(static_cast<size_t>(m)), d(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) {
    const int j = lo + i;
    const double b = w[j] + 2.0;
    double rhs = w[j] * x[j];
    if (i == 0) rhs += y[lo - 1];
    if (i == m - 1) rhs += y[hi + 1];
    // With positive weights every c stays between -1 and 0, so the denominator stays above 1 and
    // no pivoting is needed.
    const double denom = i == 0 ? b : b + c[i - 1];  // a = -1: b - a * c = b + c
    c[i] = -1.0 / denom;
    d[i] = (rhs + (i == 0 ? 0.0 : d[i - 1])) / denom;
  }
  y[hi] = d[m - 1];
  for (int i = m - 2; i >= 0; --i) y[lo + i] = d[i] - c[i] * y[lo + i + 1];
}

}  // namespace

SmoothingWeights WeightsForLevel(int level) {
  if (level < 0) level = 0;
  if (level >= kSmoothnessLevels) level = kSmoothnessLevels - 1;
  return kWeights[level];
}

bool SolveSmoothingSystem(int n, const double* x, double* y, const double* w, bool pinned) {
  if (n <= 0) return true;
  for (int j = 1; j + 1 < n; ++j) {
    if (!(w[j] > 0.0)) return false;
  }
  if (n <= 2) {
    for (int j = 0; j < n; ++j) y[j] = x[j];
    return true;
  }
  if (pinned) {
    y[0] = x[0];
    y[n - 1] = x[n - 1];
    SolveInner(1, n - 2, x, y, w);
    return true;
  }
  // The middle frame is the only inner one here, and extrapolating either end would need the other
  // end's value first.
  if (n == 3) {
    y[0] = y[1] = y[2] = x[1];
    return true;
  }
  y[1] = x[1];
  y[n - 2] = x[n - 2];
  // With four frames this range is empty and both inner values stay as measured.
  SolveInner(2, n - 3, x, y, w);
  y[0] = 2.0 * y[1] - y[2];
  y[n - 1] = 2.0 * y[n - 2] - y[n - 3];
  return true;
}

// Only the weights carry over between rounds; each solve starts again from x. The ends are never
// tested, so with free ends they may lie beyond the bound.
bool SmoothTrajectory(int n, const double* x, double* y, double lambda, double bound, bool pinned, int maxRounds) {
  if (n <= 0) return true;
  for (int j = 0; j < n; ++j) {
    if (!std::isfinite(x[j])) return false;
  }
  std::vector<double> w(size_t(n), lambda);
  for (int round = 0; round < maxRounds; ++round) {
    if (!SolveSmoothingSystem(n, x, y, w.data(), pinned)) return false;
    bool grown = false;
    for (int j = 1; j + 1 < n; ++j) {
      if (std::fabs(y[j] - x[j]) > bound) {
        w[j] *= 1.05;
        grown = true;
      }
    }
    if (!grown) return true;
  }
  return false;
}

void CorrectionGeometry::MapPointForZoom(double angle, double zoom, double dx, double dy, double X, double Y,
                                         double* px, double* py) const {
  const double t = angle * kDegreesToRadians;
  const double c = std::cos(t), s = std::sin(t);
  const double u = X - w_ / 2.0, v = Y - h_ / 2.0;
  *px = w_ / 2.0 + dx + zoom * (u * c - v * s);
  *py = h_ / 2.0 + dy + zoom * (u * s + v * c);
}

void CorrectionGeometry::MapPoint(double angle, double zoom, double dx, double dy, double X, double Y, double* px,
                                  double* py) const {
  const double t = angle * kDegreesToRadians;
  const double c = std::cos(t), s = std::sin(t);
  const double u = X - w_ / 2.0, v = Y - h_ / 2.0;
  *px = w_ / 2.0 + dx + zoom * (u * c + v * s);
  *py = h_ / 2.0 - dy + zoom * (v * c - u * s);
}

// Bisects for the zoom at which the corner leaves the frame, to within 0.001, and stops early once
// an accepted zoom reaches 1. With no correction, corner (0, 0) rejects 5.05, 2.575 and 1.3375,
// accepts 0.71875 and closes in on 1 from below. If nothing fits, the result is 0.1, which keeps
// the later logarithm finite.
double CorrectionGeometry::MaxZoomForCorner(double angle, double dx, double dy, double X, double Y) const {
  double lo = 0.1, hi = 10.0;
  while (lo < 1.0) {
    const double mid = (lo + hi) / 2.0;
    double px, py;
    MapPointForZoom(angle, mid, dx, dy, X, Y, &px, &py);
    if (px >= 0.0 && px < w_ && py >= 0.0 && py < h_) {
      lo = mid;
    } else {
      hi = mid;
    }
    if (hi - lo <= 0.001) break;
  }
  return lo;
}

double CorrectionGeometry::MaxBorderFreeZoom(double angle, double dx, double dy) const {
  double m = 10.0;
  m = std::min(m, MaxZoomForCorner(angle, dx, dy, 0, 0));
  m = std::min(m, MaxZoomForCorner(angle, dx, dy, w_ - 1, 0));
  m = std::min(m, MaxZoomForCorner(angle, dx, dy, 0, h_ - 1));
  m = std::min(m, MaxZoomForCorner(angle, dx, dy, w_ - 1, h_ - 1));
  const double side = std::min(w_, h_);
  return m * (side - 1.0) / side;
}

CorrectionMatrix CorrectionGeometry::BuildCorrectionMatrix(double angle, double zoom, double dx, double dy) const {
  // The map is affine, so three points define it: the first gives the start, and the differences
  // to its right and lower neighbours give the source steps per output column and row.
  double p0x, p0y, p1x, p1y, p2x, p2y;
  MapPoint(angle, zoom, dx, dy, 0.5, 0.5, &p0x, &p0y);
  MapPoint(angle, zoom, dx, dy, 1.5, 0.5, &p1x, &p1y);
  MapPoint(angle, zoom, dx, dy, 0.5, 1.5, &p2x, &p2y);
  CorrectionMatrix m;
  // The warp puts pixel centres on integer positions; MapPoint on +0.5.
  m.m[0] = ToQ26(p0x - 0.5);
  m.m[1] = ToQ26(p0y - 0.5);
  m.m[2] = ToQ26(p1x - p0x);
  m.m[3] = ToQ26(p1y - p0y);
  m.m[4] = ToQ26(p2x - p0x);
  m.m[5] = ToQ26(p2y - p0y);
  return m;
}

CorrectionMatrix IdentityMatrix() {
  CorrectionMatrix m;
  m.m[2] = int64_t(kQ26);
  m.m[5] = int64_t(kQ26);
  return m;
}

SlotPath SmoothSlotPath(const MotionRecord* records, int n, int width, int height, int level, int maxRounds) {
  SlotPath path;
  if (n <= 0) return path;
  const CorrectionGeometry geo(width, height);
  const SmoothingWeights weights = WeightsForLevel(level);
  std::vector<double> cx(size_t(n), 0.0), cy(size_t(n), 0.0), ca(size_t(n), 0.0);
  for (int j = 1; j < n; ++j) {
    cx[j] = cx[j - 1] + records[j].tx;
    cy[j] = cy[j - 1] + records[j].ty;
    ca[j] = ca[j - 1] + records[j].angle;
  }
  std::vector<double> sx(static_cast<size_t>(n)), sy(static_cast<size_t>(n)), sa(static_cast<size_t>(n));
  // The first failing series skips the rest. Shift bounds are 5% of the frame side, 32 pixels for
  // a width of 640; the angle bound is 5 degrees.
  bool ok = SmoothTrajectory(n, cx.data(), sx.data(), 10.0 / weights.x, 0.05 * width, true, maxRounds) &&
            SmoothTrajectory(n, cy.data(), sy.data(), 10.0 / weights.y, 0.05 * height, true, maxRounds) &&
            SmoothTrajectory(n, ca.data(), sa.data(), 10.0 / weights.angle, 5.0, true, maxRounds);
  path.corrections.resize(size_t(n));
  std::vector<double> logZoom(static_cast<size_t>(n)), smoothZoom(static_cast<size_t>(n));
  if (ok) {
    for (int j = 0; j < n; ++j) {
      Correction& c = path.corrections[j];
      c.dx = sx[j] - cx[j];
      c.dy = sy[j] - cy[j];
      c.angle = sa[j] - ca[j];
      logZoom[j] = std::log(geo.MaxBorderFreeZoom(c.angle, c.dx, c.dy));
    }
    if (n <= 2) {
      // Too few frames to extrapolate: one zoom that suits both.
      const double z = *std::min_element(logZoom.begin(), logZoom.end());
      std::fill(smoothZoom.begin(), smoothZoom.end(), z);
    } else {
      // Free ends let the zoom follow its neighbours' trend rather than the end frames' own limit.
      // The bound of log(1.15) keeps inner zooms within a factor of 1.15 either way of the
      // border-free zoom.
      ok =
          SmoothTrajectory(n, logZoom.data(), smoothZoom.data(), 10.0 / weights.zoom, std::log(1.15), false, maxRounds);
    }
  }
  path.matrices.resize(size_t(n));
  if (!ok) {
    // Also clears shifts and angles already stored when only the zoom series failed.
    path.corrections.assign(size_t(n), Correction{});
    std::fill(path.matrices.begin(), path.matrices.end(), IdentityMatrix());
    return path;
  }
  for (int j = 0; j < n; ++j) {
    Correction& c = path.corrections[j];
    c.zoom = std::exp(smoothZoom[j]);
    path.matrices[j] = geo.BuildCorrectionMatrix(c.angle, c.zoom, c.dx, c.dy);
  }
  path.smoothed = true;
  return path;
}

}  // namespace stabilizer
