// Camera-path smoothing and automatic zoom: the cumulative motion of a slot is
// smoothed per series (shift x, shift y, angle) by a first-difference smoother
// whose data weights grow until every inner frame lies within the series'
// bound; the difference between smoothed and measured path is the correction,
// and the largest zoom that keeps the corners inside the frame (smoothed in
// the log domain) hides the borders. Each frame's correction becomes a Q26
// sampling matrix for the warp.
#pragma once
#include <vector>

#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

// Smoothing weights (x, y, angle, zoom) of a smoothness level 0..4.
struct SmoothingWeights {
  double x, y, angle, zoom;
};
SmoothingWeights WeightsForLevel(int level);

// Rounds of weight growth (x 1.05 each) before a series is given up.
constexpr int kMaxBoundRounds = 1000;

// Solves, directly, the tridiagonal system of the smoother that minimises
// sum w[j] (y[j] - x[j])^2 + sum (y[j+1] - y[j])^2 over the inner frames:
// with pinned ends y[0] = x[0] and y[n-1] = x[n-1]; otherwise the ends are
// extrapolated linearly from their two neighbours (y[0] = 2 y[1] - y[2]),
// which ties y[1] and y[n-2] to their measured values. Fewer than three
// frames keep their values (a flat line through the middle frame for three
// frames with free ends). False for a non-positive weight.
bool SolveSmoothingSystem(int n, const double* x, double* y, const double* w, bool pinned);

// Smooths x into y, starting from weights lambda and multiplying by 1.05 the
// weight of every inner frame further than bound from its value, until none
// is (at most maxRounds solves). False when the limit is reached or the input
// is not finite; y then holds the last solve.
bool SmoothTrajectory(int n, const double* x, double* y, double lambda, double bound, bool pinned,
                      int maxRounds = kMaxBoundRounds);

// Geometry of the corrections for frames of width x height.
class CorrectionGeometry {
 public:
  CorrectionGeometry(int width, int height) : w_(width), h_(height) {}

  // Forward map of the border search (picture rows down, y shift down).
  void MapPointForZoom(double angle, double zoom, double dx, double dy, double X, double Y, double* px,
                       double* py) const;
  // The warp's map from an output position to the source position (rows
  // down, y shift up, angle counter-clockwise), continuous coordinates
  // with pixel centres at +0.5.
  void MapPoint(double angle, double zoom, double dx, double dy, double X, double Y, double* px, double* py) const;
  double MaxZoomForCorner(double angle, double dx, double dy, double X, double Y) const;
  double MaxBorderFreeZoom(double angle, double dx, double dy) const;
  // Q26 matrix sampling the source at MapPoint of every output pixel centre;
  // a zero correction with zoom 1 gives the identity.
  CorrectionMatrix BuildCorrectionMatrix(double angle, double zoom, double dx, double dy) const;

 private:
  int w_;
  int h_;
};

// The identity sampling matrix (source pixel = output pixel).
CorrectionMatrix IdentityMatrix();

// One frame's correction: shift (y up), angle in degrees and zoom.
struct Correction {
  double dx = 0.0;
  double dy = 0.0;
  double angle = 0.0;
  double zoom = 1.0;
};

struct SlotPath {
  bool smoothed = false;  // false: a series could not be brought within its bound; identity matrices
  std::vector<Correction> corrections;
  std::vector<CorrectionMatrix> matrices;
};

// The corrections and matrices of a slot's n records (record 0 is not used:
// the path starts at the slot's first frame). n may be 1 or 2: the ends are
// pinned, so such slots get no shift or angle correction.
SlotPath SmoothSlotPath(const MotionRecord* records, int n, int width, int height, int level,
                        int maxRounds = kMaxBoundRounds);

}  // namespace stabilizer
