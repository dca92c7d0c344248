// "deinterlace.dll": the exported entry point over the best form.
#include "outside/include/deinterlace_dll.h"

#include "outside/deinterlace/greedy_forms.h"

namespace {

deinterlace::GreedyForm Form() {
  static const deinterlace::GreedyForm form = deinterlace::BestGreedyForm();
  return form;
}

}  // namespace

extern "C" OUTSIDE_EXPORT void OUTSIDE_CALL DeinterlaceGreedy_SSE2(unsigned char* frame, long width, long height) {
  deinterlace::DeinterlaceGreedyFrame(frame, width, height, Form());
}
