// The vertical 1/4-1/2-1/4 blend of a packed YUY2 picture, applied to
// pictures of 480 lines or more before they are delivered.
#pragma once

#include <cstdint>

namespace sdk {

// Every line from 1 to height - 2 becomes (a >> 2) + (b >> 1) + (c >> 2) of
// itself and its neighbours as they were before the call, over whole 8-byte
// column blocks of the 2 x width bytes of a line; the first and last lines
// and the bytes right of the last whole block stay as they are.
void DeinterlaceBlendYuy2(uint8_t* picture, int width, int height);

}  // namespace sdk
