// JPEG loading for TBitmap through the JPEG library "ijl15" (ijlInit,
// ijlRead, ijlFree). The Windows build binds the library by name at the first
// JPEG load; where it cannot be found, or in builds without it, every JPEG
// load fails with the library's initialisation message.
#pragma once

#include "outside/include/ijl15.h"

namespace player {

struct IjlFunctions {
  ijlInit_fn init = nullptr;
  ijlRead_fn read = nullptr;
  ijlFree_fn free = nullptr;
};

// The decoder's work record, allocated at a bitmap's first JPEG load.
struct JpegWorkRecord {
  JPEG_CORE_PROPERTIES props{};
};

// The library's functions (all null when it is not available).
const IjlFunctions& JpegLibrary();
// Replaces the library for tests; nullptr goes back to the real one.
void OverrideJpegLibrary(const IjlFunctions* functions);

}  // namespace player
