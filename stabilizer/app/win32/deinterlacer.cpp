/*
 * Filters YUY2 frames in place, either by blending or by a greedy rule. The outside greedy
 * function is bound on the first dynamic frame, and the outcome, found or not, is kept for the
 * object's life.
 */
#include "stabilizer/app/win32/deinterlacer.h"

#include <windows.h>

#include "imgproc/deinterlace.h"

namespace stabilizer {

Deinterlacer::~Deinterlacer() {
  if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
}

DeinterlaceGreedy_SSE2_fn Deinterlacer::Bind() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!tried_) {
    // Set before the load is tried, so a failed load is not repeated for each frame.
    tried_ = true;
    const std::string path = folder_ + "deinterlace.dll";
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
      problem_ = path + " could not be loaded; the program's own greedy filter is used";
    } else {
      greedy_ = reinterpret_cast<DeinterlaceGreedy_SSE2_fn>(
          reinterpret_cast<void*>(GetProcAddress(library, "DeinterlaceGreedy_SSE2")));
      if (greedy_ == nullptr) {
        problem_ = path + " has no DeinterlaceGreedy_SSE2; the program's own greedy filter is used";
        FreeLibrary(library);
      } else {
        library_ = library;
      }
    }
  }
  return greedy_;
}

void Deinterlacer::Apply(uint8_t* frame, int width, int height, int mode) {
  if (frame == nullptr || width < 1 || height < 1) return;
  if (mode == kDeinterlaceDynamic) {
    if (DeinterlaceGreedy_SSE2_fn greedy = Bind()) {
      greedy(frame, width, height);
    } else {
      // YUY2 takes two bytes per pixel, so a 720-pixel line is 1440 bytes, for the stride and the
      // row length alike.
      imgproc::PlaneRef plane{frame, ptrdiff_t(width) * 2, width * 2, height};
      imgproc::DeinterlaceGreedy(plane);
    }
  } else {
    imgproc::DeinterlaceBlendYuy2(frame, width, height);
  }
}

}  // namespace stabilizer
