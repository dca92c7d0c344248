// Deinterlacing of the stabiliser's decoded frames: "Static" blends every
// line with its neighbours; "Dynamic" is the greedy filter of the outside
// library "deinterlace.dll", loaded from the program folder when first
// wanted. Without the library (or its function) the same greedy rule runs
// in the program's own plain form, so a missing library never stops the
// program.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "outside/include/deinterlace_dll.h"

namespace stabilizer {

enum DeinterlaceMode { kDeinterlaceStatic = 1, kDeinterlaceDynamic = 2 };

class Deinterlacer {
 public:
  // folder ends in a backslash.
  explicit Deinterlacer(std::string folder) : folder_(std::move(folder)) {}
  ~Deinterlacer();
  Deinterlacer(const Deinterlacer&) = delete;
  Deinterlacer& operator=(const Deinterlacer&) = delete;

  // In place on a YUY2 frame of width x height pixels; nothing for a null
  // frame or a bad size.
  void Apply(uint8_t* frame, int width, int height, int mode);
  // True once the library's function was bound (after the first Dynamic frame).
  bool UsesLibrary() const { return greedy_ != nullptr; }
  const std::string& LoadProblem() const { return problem_; }

 private:
  DeinterlaceGreedy_SSE2_fn Bind();

  std::string folder_;
  std::mutex lock_;
  bool tried_ = false;
  void* library_ = nullptr;
  DeinterlaceGreedy_SSE2_fn greedy_ = nullptr;
  std::string problem_;
};

}  // namespace stabilizer
