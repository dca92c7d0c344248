// Helpers of the stabiliser tests: frame times, scratch folders, small
// textured frames and a shaky clip filmed from the scene clip.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/jitter_clip.h"
#include "storage/file_time.h"

namespace stabilizer_test {

inline storage::FileTime MakeTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  storage::FileTime t;
  storage::SystemTimeToFileTime(storage::MakeSystemTime(y, mo, d, h, mi, s, ms), t);
  return t;
}

// An empty folder `name` in the test's scratch folder.
inline std::string FreshFolder(const base::testing::ScratchDir& scratch, const std::string& name) {
  const std::string path = scratch.Path(name);
  std::filesystem::create_directories(path);
  return path;
}

using base::testing::ReadFileBytes;
using base::testing::WriteFileBytes;

// A YUY2 frame of smooth random texture (luma 16..235, chroma varying),
// the same for the same seed.
inline std::vector<uint8_t> TexturedFrame(int width, int height, uint32_t seed) {
  std::vector<uint8_t> f(size_t(width) * size_t(height) * 2);
  uint32_t s = seed * 747796405u + 2891336453u;
  auto next = [&s]() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  // Coarse random grid, bilinearly interpolated: blobs of about 8 pixels.
  const int gw = width / 8 + 2, gh = height / 8 + 2;
  std::vector<int> grid(size_t(gw) * gh);
  for (int& g : grid) g = 16 + int(next() % 220);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int gx = x / 8, gy = y / 8, fx = x % 8, fy = y % 8;
      const int a = grid[size_t(gy) * gw + gx], b = grid[size_t(gy) * gw + gx + 1];
      const int c = grid[size_t(gy + 1) * gw + gx], d = grid[size_t(gy + 1) * gw + gx + 1];
      const int v = ((a * (8 - fx) + b * fx) * (8 - fy) + (c * (8 - fx) + d * fx) * fy) / 64;
      f[(size_t(y) * width + x) * 2] = uint8_t(v);
      f[(size_t(y) * width + x) * 2 + 1] = uint8_t(64 + (x * 3 + y * 5 + int(next() % 8)) % 128);
    }
  }
  return f;
}

// A shaky clip filmed from the scene clip: static content (every frame from
// scene frame 0) or moving content (the scene's frames back and forth).
struct ShakyClip {
  int width = 0;
  int height = 0;
  std::vector<stabilizer::testing::CameraPose> poses;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<storage::FileTime> times;
};

// Films the clip with the camera poses given, one frame each.
inline bool MakeClipWithPoses(int width, int height, double scenePixelsPerFramePixel,
                              const std::vector<stabilizer::testing::CameraPose>& poses, bool moving, ShakyClip* clip,
                              std::string* reason) {
  std::vector<stabilizer::testing::GrayImage> scene;
  if (!stabilizer::testing::LoadSceneClip(&scene, reason)) return false;
  const int n = int(poses.size());
  clip->width = width;
  clip->height = height;
  clip->poses = poses;
  clip->frames.assign(size_t(n), std::vector<uint8_t>(size_t(width) * size_t(height) * 2));
  clip->times.clear();
  const storage::FileTime t0 = MakeTime(2023, 5, 6, 10, 20, 0, 0);
  for (int i = 0; i < n; ++i) {
    const int sceneFrame = moving ? (i % 14 < 8 ? i % 14 : 14 - i % 14) : 0;
    stabilizer::testing::RenderFrame(scene[size_t(sceneFrame)], scenePixelsPerFramePixel, clip->poses[size_t(i)], width,
                                     height, 1.5, 100 + uint32_t(i), clip->frames[size_t(i)].data());
    clip->times.push_back(storage::AddMs(t0, 40 * i));  // 25 frames a second
  }
  return true;
}

// Films the clip with the rig's jittering camera.
inline bool MakeShakyClip(int width, int height, double scenePixelsPerFramePixel, int n, bool moving,
                          const stabilizer::testing::JitterAmplitude& amplitude, ShakyClip* clip, std::string* reason) {
  return MakeClipWithPoses(width, height, scenePixelsPerFramePixel, stabilizer::testing::JitterPoses(n, 7, amplitude),
                           moving, clip, reason);
}

inline stabilizer::StabFrame FrameOf(const ShakyClip& clip, int i, uint8_t* destination = nullptr) {
  stabilizer::StabFrame f;
  f.width = clip.width;
  f.height = clip.height;
  f.source = clip.frames[size_t(i)].data();
  f.destination = destination;
  f.time = clip.times[size_t(i)];
  return f;
}

// Opens the engine on the clip and analyses it as one range; the last result.
inline int AnalyseClip(stabilizer::CStabilizerEngine& engine, const ShakyClip& clip) {
  engine.SetTimeRange(clip.times.front(), clip.times.back(), true);
  if (!engine.InitAnalysis(clip.width, clip.height)) return -1;
  engine.SetTimeRange(clip.times.front(), clip.times.back(), false);
  int r = 0;
  for (size_t i = 0; i < clip.frames.size(); ++i) r = engine.AnalyseFrame(FrameOf(clip, int(i)));
  return r;
}

}  // namespace stabilizer_test
