/*
 * Forwards a block copy with separate row pitches to the kernel table's copyPlane.
 */
#include "imgproc/copy_plane.h"

#include "imgproc/dsp.h"

namespace imgproc {

void CopyPlane(uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* src, ptrdiff_t srcPitch, int bytesPerRow, int rows) {
  Dsp().copyPlane(dst, dstPitch, src, srcPitch, bytesPerRow, rows);
}

}  // namespace imgproc
