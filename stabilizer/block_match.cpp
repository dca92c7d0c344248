#include "stabilizer/block_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stabilizer {

namespace {

// The block's samples (rows r = 0, step, ... below bh; columns likewise),
// gathered once per search, with 2-D prefix sums of their values and squares
// so that the sums over any sub-grid cost four lookups.
void GatherBlock(const CPyramidImage& cur, const NccSearch& s, NccScratch& g) {
  g.rows = (std::min(s.bh, cur.Height() - s.y0) + s.step - 1) / s.step;
  g.cols = (std::min(s.bw, cur.Width() - s.x0) + s.step - 1) / s.step;
  g.k.resize(size_t(g.rows) * g.cols);
  g.sumK.assign(size_t(g.rows + 1) * (g.cols + 1), 0);
  g.sumKK.assign(size_t(g.rows + 1) * (g.cols + 1), 0);
  const size_t w = size_t(g.cols) + 1;
  for (int r = 0; r < g.rows; ++r) {
    const CPyramidImage::Pixel* row = cur.Row(s.y0 + r * s.step) + s.x0;
    int64_t lineK = 0, lineKK = 0;
    for (int c = 0; c < g.cols; ++c) {
      const CPyramidImage::Pixel& p = row[c * s.step];
      g.k[size_t(r) * g.cols + c] = p.value;
      lineK += p.value;
      lineKK += p.square;
      g.sumK[(r + 1) * w + c + 1] = g.sumK[r * w + c + 1] + lineK;
      g.sumKK[(r + 1) * w + c + 1] = g.sumKK[r * w + c + 1] + lineKK;
    }
  }
}

// Grid indices i (0 <= i < count) whose position origin + i * step lies in [0, limit).
void ValidRange(int origin, int step, int count, int limit, int* lo, int* hi) {
  *lo = origin >= 0 ? 0 : (-origin + step - 1) / step;
  const int last = limit - 1 - origin;  // largest offset inside
  *hi = last < 0 ? 0 : std::min(count, last / step + 1);
}

double Score(const CPyramidImage& prev, const NccSearch& s, const NccScratch& g, int dx, int dy) {
  const int qx = s.px + dx;  // previous-level origin at this offset
  const int qy = s.py + dy;
  int c0, c1, r0, r1;
  ValidRange(qx, s.step, g.cols, prev.Width(), &c0, &c1);
  ValidRange(qy, s.step, g.rows, prev.Height(), &r0, &r1);
  if (c0 >= c1 || r0 >= r1) return -1.0;
  const int64_t n = int64_t(r1 - r0) * (c1 - c0);
  if (n < kMinNccSamples) return -1.0;
  const size_t w = size_t(g.cols) + 1;
  const int64_t sk = g.sumK[r1 * w + c1] - g.sumK[r0 * w + c1] - g.sumK[r1 * w + c0] + g.sumK[r0 * w + c0];
  const int64_t skk = g.sumKK[r1 * w + c1] - g.sumKK[r0 * w + c1] - g.sumKK[r1 * w + c0] + g.sumKK[r0 * w + c0];
  int64_t sl = 0, sll = 0, skl = 0;
  for (int r = r0; r < r1; ++r) {
    const uint32_t* k = g.k.data() + size_t(r) * g.cols;
    const CPyramidImage::Pixel* l = prev.Row(qy + r * s.step) + qx;
    // One row of at most 60,000 samples stays within 32 bits.
    uint32_t rowL = 0, rowLL = 0, rowKL = 0;
    if (s.step == 1) {
      for (int c = c0; c < c1; ++c) {
        rowL += l[c].value;
        rowLL += l[c].square;
        rowKL += k[c] * l[c].value;
      }
    } else {
      for (int c = c0; c < c1; ++c) {
        const CPyramidImage::Pixel& p = l[c * s.step];
        rowL += p.value;
        rowLL += p.square;
        rowKL += k[c] * p.value;
      }
    }
    sl += rowL;
    sll += rowLL;
    skl += rowKL;
  }
  const double dn = double(n);
  const double num = double(skl) - double(sk) * double(sl) / dn;
  const double varK = double(skk) - double(sk) * double(sk) / dn;
  const double varL = double(sll) - double(sl) * double(sl) / dn;
  const double den = varK * varL;
  if (!(den > 0.0)) return 0.0;
  const double score = num / std::sqrt(den);
  if (score < -1.0 || score > 1.0) return 0.0;
  return score;
}

constexpr double kPerfectScore = 1.0 - 1e-12;

// Vertex of the parabola through (-1, a), (0, b), (1, c) relative to 0; no
// refinement where the three do not form a peak.
double ParabolaPeak(double a, double b, double c) {
  const double den = a + c - 2.0 * b;
  if (!(den < 0.0)) return 0.0;
  return (a - c) / (2.0 * den);
}

}  // namespace

bool MatchBlockNcc(const CPyramidImage& cur, const CPyramidImage& prev, const NccSearch& s, NccScratch& scratch,
                   double* ox, double* oy) {
  if (s.rx < 0 || s.ry < 0 || s.step < 1 || s.bw <= 0 || s.bh <= 0) return false;
  if (s.x0 < 0 || s.y0 < 0 || s.x0 >= cur.Width() || s.y0 >= cur.Height()) return false;
  // Row-wise sums of one block row stay within 32 bits: at most
  // (bw / step + 1) samples of 65025 each, so the block width is bounded.
  if (s.bw / s.step + 1 > 60000) return false;
  GatherBlock(cur, s, scratch);
  std::vector<double>& scores = scratch.scores;
  const int cols = 2 * s.rx + 1;
  const int rows = 2 * s.ry + 1;
  scores.resize(size_t(cols) * size_t(rows));
  double best = -9.0;
  int bestCol = 0, bestRow = 0;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double v = Score(prev, s, scratch, i - s.rx, j - s.ry);
      scores[size_t(j) * cols + i] = v;
      if (v > best) {
        best = v;
        bestCol = i;
        bestRow = j;
      }
    }
  }
  if (best < s.threshold) return false;
  double second = -9.0;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      if (std::abs(i - bestCol) <= 1 && std::abs(j - bestRow) <= 1) continue;
      second = std::max(second, scores[size_t(j) * cols + i]);
    }
  }
  if (!(second <= best - s.margin)) return false;
  const auto at = [&](int i, int j) { return scores[size_t(j) * cols + i]; };
  double x = bestCol - s.rx;
  double y = bestRow - s.ry;
  // A perfect match sits exactly on its offset; neighbours that are not
  // symmetric would pull the parabola off it.
  if (best >= kPerfectScore) {
    *ox = x;
    *oy = y;
    return true;
  }
  if (bestCol > 0 && bestCol < cols - 1) x += ParabolaPeak(at(bestCol - 1, bestRow), best, at(bestCol + 1, bestRow));
  if (bestRow > 0 && bestRow < rows - 1) y += ParabolaPeak(at(bestCol, bestRow - 1), best, at(bestCol, bestRow + 1));
  *ox = x;
  *oy = y;
  return true;
}

}  // namespace stabilizer
