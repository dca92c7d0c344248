#include "stabilizer/block_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stabilizer {

namespace {

// First multiple of step that is at least lo (lo may be negative).
int FirstOnGrid(int lo, int step) {
  if (lo <= 0) return 0;
  return (lo + step - 1) / step * step;
}

double Score(const CPyramidImage& cur, const CPyramidImage& prev, const NccSearch& s, int dx, int dy) {
  const int W = prev.Width();
  const int H = prev.Height();
  const int qx = s.px + dx;  // previous-level origin at this offset
  const int qy = s.py + dy;
  // Sample columns c (multiples of step below bw) with both positions inside.
  const int cLo = FirstOnGrid(std::max(-qx, -s.x0), s.step);
  const int cHi = std::min({s.bw, W - qx, cur.Width() - s.x0});  // exclusive
  const int rLo = FirstOnGrid(std::max(-qy, -s.y0), s.step);
  const int rHi = std::min({s.bh, H - qy, cur.Height() - s.y0});
  int64_t n = 0, sk = 0, sl = 0, skk = 0, sll = 0, skl = 0;
  if (cLo < cHi && rLo < rHi) {
    for (int r = rLo; r < rHi; r += s.step) {
      const CPyramidImage::Pixel* k = cur.Row(s.y0 + r) + s.x0;
      const CPyramidImage::Pixel* l = prev.Row(qy + r) + qx;
      uint32_t rowK = 0, rowL = 0, rowKK = 0, rowLL = 0, count = 0;
      uint64_t rowKL = 0;
      for (int c = cLo; c < cHi; c += s.step) {
        rowK += k[c].value;
        rowL += l[c].value;
        rowKK += k[c].square;
        rowLL += l[c].square;
        rowKL += uint32_t(k[c].value) * l[c].value;
        ++count;
      }
      n += count;
      sk += rowK;
      sl += rowL;
      skk += rowKK;
      sll += rowLL;
      skl += int64_t(rowKL);
    }
  }
  if (n < kMinNccSamples) return -1.0;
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

// Vertex of the parabola through (-1, a), (0, b), (1, c) relative to 0; no
// refinement where the three do not form a peak.
double ParabolaPeak(double a, double b, double c) {
  const double den = a + c - 2.0 * b;
  if (!(den < 0.0)) return 0.0;
  return (a - c) / (2.0 * den);
}

}  // namespace

bool MatchBlockNcc(const CPyramidImage& cur, const CPyramidImage& prev, const NccSearch& s, std::vector<double>& scores,
                   double* ox, double* oy) {
  if (s.rx < 0 || s.ry < 0 || s.step < 1 || s.bw <= 0 || s.bh <= 0) return false;
  if (s.x0 < 0 || s.y0 < 0 || s.x0 >= cur.Width() || s.y0 >= cur.Height()) return false;
  // Row-wise sums of one block row stay within 32 bits: at most
  // (bw / step + 1) samples of 65025 each, so the block width is bounded.
  if (s.bw / s.step + 1 > 60000) return false;
  const int cols = 2 * s.rx + 1;
  const int rows = 2 * s.ry + 1;
  scores.resize(size_t(cols) * size_t(rows));
  double best = -9.0;
  int bestCol = 0, bestRow = 0;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double v = Score(cur, prev, s, i - s.rx, j - s.ry);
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
  if (bestCol > 0 && bestCol < cols - 1) x += ParabolaPeak(at(bestCol - 1, bestRow), best, at(bestCol + 1, bestRow));
  if (bestRow > 0 && bestRow < rows - 1) y += ParabolaPeak(at(bestCol, bestRow - 1), best, at(bestCol, bestRow + 1));
  *ox = x;
  *oy = y;
  return true;
}

}  // namespace stabilizer
