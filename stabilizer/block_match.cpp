#include "stabilizer/block_match.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stabilizer/ncc_kernels.h"

namespace stabilizer {

namespace {

// Longest row of a block: its dot products stay within 31 bits.
constexpr int kMaxNccRow = 33025;

// The block's samples (rows r = 0, step, ... below bh; columns likewise),
// gathered once per search into rows readable 8 samples past their end.
void GatherBlock(const CPyramidImage& cur, const NccSearch& s, NccScratch& g) {
  g.rows = (std::min(s.bh, cur.Height() - s.y0) + s.step - 1) / s.step;
  g.cols = (std::min(s.bw, cur.Width() - s.x0) + s.step - 1) / s.step;
  g.kStride = (g.cols + 7) / 8 * 8 + 8;
  g.k.assign(size_t(g.rows) * g.kStride, 0);
  // Prefix sums of values and squares, kept modulo 2^32: a block holds at
  // most kMaxNccSamples samples, so every rectangle's sum is exact.
  const size_t w = size_t(g.cols) + 1;
  g.sumK.assign(w * (g.rows + 1), 0);
  g.sumKK.assign(w * (g.rows + 1), 0);
  for (int r = 0; r < g.rows; ++r) {
    const CPyramidImage::Pixel* row = cur.Row(s.y0 + r * s.step) + s.x0;
    uint32_t line = 0, lineSq = 0;
    for (int c = 0; c < g.cols; ++c) {
      const CPyramidImage::Pixel& p = row[c * s.step];
      g.k[size_t(r) * g.kStride + c] = int16_t(p.value);
      line += p.value;
      lineSq += p.square;
      g.sumK[(r + 1) * w + c + 1] = g.sumK[r * w + c + 1] + line;
      g.sumKK[(r + 1) * w + c + 1] = g.sumKK[r * w + c + 1] + lineSq;
    }
  }
}

int64_t RectSum(const std::vector<uint32_t>& sum, size_t w, int c0, int c1, int r0, int r1) {
  return int64_t(uint32_t(sum[r1 * w + c1] - sum[r0 * w + c1] - sum[r1 * w + c0] + sum[r0 * w + c0]));
}

}  // namespace

void PrepareNccLevel(const CPyramidImage& prev, int step, NccLevel* level) {
  level->prev = &prev;
  level->step = step;
  level->phases.resize(size_t(step) * step);
  for (int fy = 0; fy < step; ++fy) {
    for (int fx = 0; fx < step; ++fx) {
      NccLevel::Phase& p = level->phases[size_t(fy) * step + fx];
      p.w = prev.Width() > fx ? (prev.Width() - fx + step - 1) / step : 0;
      p.h = prev.Height() > fy ? (prev.Height() - fy + step - 1) / step : 0;
      p.stride = p.w + 8;  // a group of 8 read from any column stays in the row
      p.v.resize(size_t(p.stride) * p.h);
      for (int j = 0; j < p.h; ++j) {
        const CPyramidImage::Pixel* row = prev.Row(fy + step * j) + fx;
        int16_t* v = p.v.data() + size_t(j) * p.stride;
        for (int i = 0; i < p.w; ++i) v[i] = int16_t(row[size_t(i) * step].value);
        std::fill(v + p.w, v + p.stride, int16_t(0));
      }
    }
  }
}

namespace {

// Grid indices i (0 <= i < count) whose position origin + i * step lies in [0, limit).
void ValidRange(int origin, int step, int count, int limit, int* lo, int* hi) {
  *lo = origin >= 0 ? 0 : (-origin + step - 1) / step;
  const int last = limit - 1 - origin;  // largest offset inside
  *hi = last < 0 ? 0 : std::min(count, last / step + 1);
}

double Ncc(int64_t n, int64_t sk, int64_t skk, int64_t sl, int64_t sll, int64_t skl) {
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

// Scores of every offset, dy outer and dx inner, into g.scores.
void ScoreAll(const NccLevel& level, const NccSearch& s, NccScratch& g) {
  const CPyramidImage& prev = *level.prev;
  const int cols = 2 * s.rx + 1, rows = 2 * s.ry + 1;
  g.scores.resize(size_t(cols) * size_t(rows));
  // Per offset column: the valid sample columns, the phase and the first
  // plane column.
  g.colSpan.resize(size_t(cols));
  for (int i = 0; i < cols; ++i) {
    NccScratch::Span& c = g.colSpan[size_t(i)];
    const int qx = s.px + i - s.rx;
    ValidRange(qx, s.step, g.cols, prev.Width(), &c.lo, &c.hi);
    c.phase = ((qx % s.step) + s.step) % s.step;
    c.first = (qx - c.phase) / s.step;
  }
  const NccSumsFn sums = ActiveNccKernels().sums;
  const size_t kw = size_t(g.cols) + 1;
  for (int j = 0; j < rows; ++j) {
    const int qy = s.py + j - s.ry;
    int r0, r1;
    ValidRange(qy, s.step, g.rows, prev.Height(), &r0, &r1);
    const int fy = ((qy % s.step) + s.step) % s.step;
    const int iy = (qy - fy) / s.step;
    double* out = g.scores.data() + size_t(j) * cols;
    for (int i = 0; i < cols; ++i) {
      const NccScratch::Span& c = g.colSpan[size_t(i)];
      const int c0 = c.lo, c1 = c.hi;
      if (c0 >= c1 || r0 >= r1 || int64_t(r1 - r0) * (c1 - c0) < kMinNccSamples) {
        out[i] = -1.0;
        continue;
      }
      const int64_t n = int64_t(r1 - r0) * (c1 - c0);
      const int16_t* k = g.k.data() + size_t(r0) * g.kStride + c0;
      // This offset's samples lie in one phase plane, from (first, iy) on.
      const NccLevel::Phase& p = level.phases[size_t(fy) * s.step + c.phase];
      const int16_t* v = p.v.data() + size_t(iy + r0) * p.stride + c.first + c0;
      int64_t lv[3];
      sums(k, g.kStride, v, p.stride, r1 - r0, c1 - c0, lv);
      const int64_t sk = RectSum(g.sumK, kw, c0, c1, r0, r1), skk = RectSum(g.sumKK, kw, c0, c1, r0, r1);
      const int64_t sl = lv[0], sll = lv[1], skl = lv[2];
      out[i] = Ncc(n, sk, skk, sl, sll, skl);
    }
  }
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
  PrepareNccLevel(prev, s.step < 1 ? 1 : s.step, &scratch.level);
  return MatchBlockNcc(cur, scratch.level, s, scratch, ox, oy);
}

bool MatchBlockNcc(const CPyramidImage& cur, const NccLevel& level, const NccSearch& s, NccScratch& scratch, double* ox,
                   double* oy) {
  if (s.rx < 0 || s.ry < 0 || s.step < 1 || s.bw <= 0 || s.bh <= 0) return false;
  if (s.x0 < 0 || s.y0 < 0 || s.x0 >= cur.Width() || s.y0 >= cur.Height()) return false;
  // Sums over the block stay below 2^32 (kept modulo 2^32, then exact):
  // at most 66,051 samples of at most 65,025.
  const int64_t gridCols = (std::min(s.bw, cur.Width() - s.x0) + s.step - 1) / s.step;
  const int64_t gridRows = (std::min(s.bh, cur.Height() - s.y0) + s.step - 1) / s.step;
  if (gridCols * gridRows > kMaxNccSamples || gridCols > kMaxNccRow) return false;
  if (level.prev == nullptr || level.step != s.step) return false;
  GatherBlock(cur, s, scratch);
  ScoreAll(level, s, scratch);
  const std::vector<double>& scores = scratch.scores;
  const int cols = 2 * s.rx + 1;
  const int rows = 2 * s.ry + 1;
  double best = -9.0;
  int bestCol = 0, bestRow = 0;
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < cols; ++i) {
      const double v = scores[size_t(j) * cols + i];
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
