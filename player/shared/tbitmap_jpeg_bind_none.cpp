// Builds without the JPEG library (the native build of the portable code):
// every JPEG load fails with the initialisation message.
#include "player/shared/tbitmap_jpeg.h"

namespace player {

IjlFunctions BindJpegLibrary() { return IjlFunctions{}; }

}  // namespace player
