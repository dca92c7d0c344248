// The "CHn" label of a tile: white text with a one-pixel black outline.
#pragma once

#include <windows.h>

namespace player {

void DrawChannelLabel(HDC dc, int x, int y, int channel);

}  // namespace player
