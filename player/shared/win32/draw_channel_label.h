// The "CHn" label of a tile: white text with a one-pixel black outline.
#pragma once

#include <windows.h>

void DrawChannelLabel(HDC dc, int x, int y, int channel);
