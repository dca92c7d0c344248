/*
 * Makes test pictures whose camera motion is known exactly: raw grey scene frames are read from
 * disk, seeded poses are drawn, and a frame is resampled from a scene through its pose. The true
 * motion comes from the poses alone, never from pixels, so a measured motion can be judged by how
 * far the two disagree at the frame corners. Rendering and truth must share one convention: angles
 * in degrees, y up in poses but down in image rows.
 */
#include "stabilizer/testing/jitter_clip.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace stabilizer::testing {

namespace {

constexpr double kDegrees = 0.017453292519943295;
constexpr int kSceneWidth = 1200;
constexpr int kSceneHeight = 800;
constexpr int kSceneFrames = 8;

double Bilinear(const GrayImage& img, double x, double y) {
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  // Stopping short of the last column keeps ix + 1 inside the picture: for width 1200, x is at
  // most 1198.999, so ix is 1198 and its neighbour 1199. Points outside the scene thus repeat its
  // edge.
  if (x > img.width - 1.001) x = img.width - 1.001;
  if (y > img.height - 1.001) y = img.height - 1.001;
  const int ix = int(x), iy = int(y);
  const double fx = x - ix, fy = y - iy;
  const double a = img.At(ix, iy), b = img.At(ix + 1, iy);
  const double c = img.At(ix, iy + 1), d = img.At(ix + 1, iy + 1);
  return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
}

void Apply(const MotionRecord& m, double px, double py, double* qx, double* qy) {
  const double c = std::cos(m.angle * kDegrees), s = std::sin(m.angle * kDegrees);
  *qx = m.zoom * (c * px - s * py) + m.tx;
  *qy = m.zoom * (s * px + c * py) + m.ty;
}

}  // namespace

bool LoadSceneClip(std::vector<GrayImage>* frames, std::string* reason) {
  FILE* f = std::fopen(STABILIZER_SCENE_CLIP, "rb");
  if (!f) {
    *reason = std::string("scene clip missing: ") + STABILIZER_SCENE_CLIP;
    return false;
  }
  // A missing file leaves the caller's frames untouched; a truncated one leaves the frames read so
  // far.
  frames->clear();
  for (int i = 0; i < kSceneFrames; ++i) {
    GrayImage img;
    img.width = kSceneWidth;
    img.height = kSceneHeight;
    img.pixels.resize(size_t(kSceneWidth) * kSceneHeight);
    if (std::fread(img.pixels.data(), 1, img.pixels.size(), f) != img.pixels.size()) {
      std::fclose(f);
      *reason = "scene clip truncated";
      return false;
    }
    frames->push_back(std::move(img));
  }
  std::fclose(f);
  return true;
}

std::vector<CameraPose> JitterPoses(int n, uint32_t seed, const JitterAmplitude& a) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<CameraPose> poses(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CameraPose& p = poses[i];
    // The integer n / 2 centres the pan on the scene: with n = 5 the factor runs from -2 to 2. The
    // four draws per frame come in a fixed order, so reordering them changes every clip made from
    // a given seed.
    p.x = a.panPerFrame * (i - n / 2) + a.shift * unit(rng);
    p.y = a.shift * unit(rng);
    p.angle = a.angle * unit(rng);
    p.scale = 1.0 + a.zoom * unit(rng);
  }
  return poses;
}

void RenderFrame(const GrayImage& scene, double k, const CameraPose& pose, int width, int height, double noise,
                 uint32_t seed, uint8_t* yuy2) {
  // Scene image position of a frame point p: centre + k * (M p + pose shift),
  // with y of the image pointing down; pixel centres sit at +0.5.
  const double c = std::cos(pose.angle * kDegrees) * pose.scale;
  const double s = std::sin(pose.angle * kDegrees) * pose.scale;
  const double ox = scene.width / 2.0 + k * pose.x - 0.5;
  const double oy = scene.height / 2.0 - k * pose.y - 0.5;
  // Image position per frame column (dx) and per frame row (dy, rows down).
  const double colX = k * c, colY = -k * s;
  // With rows counted downwards, the y-up rotation changes the sign of both s terms: a positive
  // angle moves the sampled point up the scene as x grows, and right as r grows.
  const double rowX = k * s, rowY = k * c;
  // The + 1 keeps seed 0 from starting the xorshift at zero, a state it could never leave.
  uint32_t state = seed * 2654435761u + 1;
  auto uniform = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state >> 8) * (1.0 / 16777216.0);
  };
  for (int r = 0; r < height; ++r) {
    uint8_t* d = yuy2 + size_t(r) * size_t(width) * 2;
    for (int x = 0; x < width; ++x) {
      double sum = 0.0;
      for (int sub = 0; sub < 4; ++sub) {
        const double px = x + 0.25 + 0.5 * (sub & 1) - width / 2.0;
        const double py = r + 0.25 + 0.5 * (sub >> 1) - height / 2.0;  // down
        sum += Bilinear(scene, ox + colX * px + rowX * py, oy + colY * px + rowY * py);
      }
      double v = sum / 4.0;
      if (noise > 0) {
        // Sum of four uniforms: close to Gaussian, deviation noise.
        v += noise * (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772;
      }
      v = std::floor(v + 0.5);
      d[2 * x] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
      d[2 * x + 1] = 128;
    }
  }
}

MotionRecord TrueMotion(const CameraPose& prev, const CameraPose& cur) {
  MotionRecord m;
  m.zoom = cur.scale / prev.scale;
  m.angle = cur.angle - prev.angle;
  const double c = std::cos(-prev.angle * kDegrees), s = std::sin(-prev.angle * kDegrees);
  const double dx = cur.x - prev.x, dy = cur.y - prev.y;
  // The shift is measured in scene axes, so it is turned back by prev's angle and divided by its
  // scale to land in prev's own pixels. With prev at 90 degrees and scale 2, dx = 4 and dy = 0
  // give (0, -2).
  m.tx = (c * dx - s * dy) / prev.scale;
  m.ty = (s * dx + c * dy) / prev.scale;
  return m;
}

// Corners are enough: the gap between two similarity motions is affine in the point, so its length
// peaks at a corner of the rectangle.
double MotionDistance(const MotionRecord& a, const MotionRecord& b, int width, int height) {
  double worst = 0.0;
  for (int i = 0; i < 4; ++i) {
    const double px = (i & 1 ? 0.5 : -0.5) * width;
    const double py = (i & 2 ? 0.5 : -0.5) * height;
    double ax, ay, bx, by;
    Apply(a, px, py, &ax, &ay);
    Apply(b, px, py, &bx, &by);
    worst = std::fmax(worst, std::hypot(ax - bx, ay - by));
  }
  return worst;
}

GrayImage LumaOf(const uint8_t* yuy2, int width, int height) {
  GrayImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * height);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = yuy2[2 * i];
  return img;
}

}  // namespace stabilizer::testing
