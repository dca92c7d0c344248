/*
 * Estimates shift, rotation and zoom between two gray images by aligning their brightness
 * directly. EstimateMotion halves both images into pyramids and works from the coarsest level to
 * the finest, handing the result of one level to the next as its start. Refine improves that
 * estimate by least squares, reading the previous image through Sample. MeanInterFrameMotion
 * averages how far such estimates lie from no motion over a sequence. The two images must have
 * equal sizes, since their pyramids are built in step.
 */
#include "stabilizer/testing/global_motion.h"

#include <cmath>

namespace stabilizer::testing {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

struct Plane {
  int width = 0;
  int height = 0;
  std::vector<float> v;
  float At(int x, int y) const { return v[size_t(y) * width + x]; }
};

Plane FromGray(const GrayImage& g) {
  Plane p;
  p.width = g.width;
  p.height = g.height;
  p.v.assign(g.pixels.begin(), g.pixels.end());
  return p;
}

Plane Half(const Plane& a) {
  Plane p;
  // An odd last column or row is dropped: width 161 becomes 80.
  p.width = a.width / 2;
  p.height = a.height / 2;
  p.v.resize(size_t(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.v[size_t(y) * p.width + x] =
          0.25f * (a.At(2 * x, 2 * y) + a.At(2 * x + 1, 2 * y) + a.At(2 * x, 2 * y + 1) + a.At(2 * x + 1, 2 * y + 1));
    }
  }
  return p;
}

// Value and gradient (per column, per row) at a continuous pixel position;
// false outside the plane.
bool Sample(const Plane& p, double x, double y, double* value, double* gx, double* gy) {
  // Keeps the four neighbours inside the plane: at width 100, x may run from 1 to just below 98.
  if (x < 1 || y < 1 || x >= p.width - 2 || y >= p.height - 2) return false;
  const int ix = int(x), iy = int(y);
  const double fx = x - ix, fy = y - iy;
  const double a = p.At(ix, iy), b = p.At(ix + 1, iy), c = p.At(ix, iy + 1), d = p.At(ix + 1, iy + 1);
  *value = (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
  *gx = (b - a) * (1 - fy) + (d - c) * fy;
  *gy = (c - a) * (1 - fx) + (d - b) * fx;
  return true;
}

// Gauss-Newton steps on one level; q = (a, b, tx, ty) in this level's pixels.
void Refine(const Plane& prev, const Plane& cur, double margin, double q[4]) {
  // The margin is a share cut from both sides: width 320 with 0.25 uses columns 80 to 239.
  const int x0 = int(cur.width * margin), x1 = cur.width - x0;
  const int y0 = int(cur.height * margin), y1 = cur.height - y0;
  const double cx = cur.width / 2.0, cy = cur.height / 2.0;
  for (int iter = 0; iter < 30; ++iter) {
    double h[4][4] = {}, g[4] = {};
    for (int r = y0; r < y1; ++r) {
      for (int c = x0; c < x1; ++c) {
        // Coordinates are taken from the picture centre with y up: at width 320, column 0 has u =
        // -159.5.
        const double u = c + 0.5 - cx, v = cy - (r + 0.5);
        // With a = zoom * cos - 1 and b = zoom * sin, the mapping is linear in all four unknowns.
        const double wu = (1 + q[0]) * u - q[1] * v + q[2];
        const double wv = q[1] * u + (1 + q[0]) * v + q[3];
        double val, gc, gr;
        if (!Sample(prev, wu + cx - 0.5, cy - wv - 0.5, &val, &gc, &gr)) continue;
        const double e = val - cur.At(c, r);
        // Rows count downwards but v points up, so the row gradient changes sign.
        const double gu = gc, gv = -gr;
        const double j[4] = {gu * u + gv * v, -gu * v + gv * u, gu, gv};
        // An error of 10 gray levels halves the weight, and one of 30 cuts it to a tenth.
        const double w = 1.0 / (1.0 + e * e / 100.0);  // outliers (moving parts) count less
        for (int a = 0; a < 4; ++a) {
          for (int b = 0; b < 4; ++b) h[a][b] += w * j[a] * j[b];
          g[a] += w * j[a] * e;
        }
      }
    }
    // Solve h d = -g (4 x 4, Gaussian elimination with partial pivoting).
    double m[4][5];
    for (int a = 0; a < 4; ++a) {
      for (int b = 0; b < 4; ++b) m[a][b] = h[a][b];
      m[a][4] = -g[a];
    }
    bool singular = false;
    for (int col = 0; col < 4 && !singular; ++col) {
      int piv = col;
      for (int k = col + 1; k < 4; ++k) {
        if (std::fabs(m[k][col]) > std::fabs(m[piv][col])) piv = k;
      }
      if (std::fabs(m[piv][col]) < 1e-12) {
        singular = true;
        break;
      }
      for (int b = 0; b < 5; ++b) std::swap(m[col][b], m[piv][b]);
      for (int k = col + 1; k < 4; ++k) {
        const double f = m[k][col] / m[col][col];
        for (int b = col; b < 5; ++b) m[k][b] -= f * m[col][b];
      }
    }
    // Happens for a flat image, whose gradients are all zero; q keeps the value reached so far.
    if (singular) return;
    double d[4];
    for (int a = 3; a >= 0; --a) {
      double s = m[a][4];
      for (int b = a + 1; b < 4; ++b) s -= m[a][b] * d[b];
      d[a] = s / m[a][a];
    }
    for (int a = 0; a < 4; ++a) q[a] += d[a];
    if (std::fabs(d[2]) < 1e-4 && std::fabs(d[3]) < 1e-4 && std::fabs(d[0]) < 1e-7 && std::fabs(d[1]) < 1e-7) return;
  }
}

}  // namespace

MotionRecord EstimateMotion(const GrayImage& prev, const GrayImage& cur, double margin, int finest) {
  std::vector<Plane> p{FromGray(prev)}, c{FromGray(cur)};
  // 320 x 240 gives three levels: 320 x 240, 160 x 120 and 80 x 60.
  while (p.back().width >= 160 && p.back().height >= 120) {
    p.push_back(Half(p.back()));
    c.push_back(Half(c.back()));
  }
  double q[4] = {0, 0, 0, 0};
  for (int level = int(p.size()) - 1; level >= 0; --level) {
    // Levels finer than finest are not refined, but the doubling below still runs, so the shift
    // ends in full-size pixels.
    if (level >= finest) Refine(p[level], c[level], margin, q);
    if (level > 0) {
      // A shift of 3 pixels here is 6 on the next level; a and b are ratios and stay as they are.
      q[2] *= 2;
      q[3] *= 2;
    }
  }
  MotionRecord m;
  m.tx = q[2];
  m.ty = q[3];
  m.zoom = std::hypot(1 + q[0], q[1]);
  // For example, a = 0 and b = 1 mean 45 degrees, with a zoom of about 1.414.
  m.angle = std::atan2(q[1], 1 + q[0]) * kRadiansToDegrees;
  return m;
}

double MeanInterFrameMotion(const std::vector<GrayImage>& frames, double margin, int finest) {
  if (frames.size() < 2) return 0.0;
  double sum = 0.0;
  for (size_t i = 1; i < frames.size(); ++i) {
    sum += MotionDistance(EstimateMotion(frames[i - 1], frames[i], margin, finest), MotionRecord{}, frames[i].width,
                          frames[i].height);
  }
  // There is one pair fewer than frames; the early return above keeps this divisor from being
  // zero.
  return sum / double(frames.size() - 1);
}

}  // namespace stabilizer::testing
