// A shaky clip with known camera motion: a textured scene clip filmed by a
// camera whose pose (position, angle, scale) is chosen per frame. The motion
// between two poses is the truth that the analysis must find.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stabilizer/stabilizer_types.h"

namespace stabilizer::testing {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The 8 frames of the scene clip made at build time (1200 x 800).
bool LoadSceneClip(std::vector<GrayImage>* frames, std::string* reason);

// A camera pose: the frame point p (pixels, y up, origin at the picture
// centre) shows the scene point scale * R(angle) * p + (x, y), in frame
// pixels from the scene's centre (angle in degrees, counter-clockwise).
struct CameraPose {
  double x = 0.0;
  double y = 0.0;
  double angle = 0.0;
  double scale = 1.0;
};

struct JitterAmplitude {
  double shift = 6.0;        // pixels, each way
  double angle = 0.8;        // degrees, each way
  double zoom = 0.003;       // ratio, each way
  double panPerFrame = 0.3;  // a slow steady pan to the right
};

// n poses: a steady pan plus independent uniform jitter per frame.
std::vector<CameraPose> JitterPoses(int n, uint32_t seed, const JitterAmplitude& amplitude);

// Films the scene with the camera: a width x height YUY2 frame (chroma 128)
// whose every pixel averages 2 x 2 bilinear samples of the scene, which is
// scenePixelsPerFramePixel times finer than the frame. noise adds Gaussian
// sensor noise of that deviation (grey levels) from the seed.
void RenderFrame(const GrayImage& scene, double scenePixelsPerFramePixel, const CameraPose& pose, int width, int height,
                 double noise, uint32_t seed, uint8_t* yuy2);

// The motion the analysis should measure for the frame filmed with cur
// after the frame filmed with prev.
MotionRecord TrueMotion(const CameraPose& prev, const CameraPose& cur);

// Largest distance, over the four corners of a width x height frame,
// between the points that two motions map a corner to.
double MotionDistance(const MotionRecord& a, const MotionRecord& b, int width, int height);

// Luma of a YUY2 frame.
GrayImage LumaOf(const uint8_t* yuy2, int width, int height);

}  // namespace stabilizer::testing
