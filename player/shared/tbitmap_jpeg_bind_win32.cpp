// Binds the JPEG library "ijl15.dll" by name; it stays loaded for the life
// of the program.
#include <windows.h>

#include "player/shared/tbitmap_jpeg.h"

namespace player {

IjlFunctions BindJpegLibrary() {
  IjlFunctions functions;
  HMODULE library = ::LoadLibraryA("ijl15.dll");
  if (!library) return functions;
  functions.init = reinterpret_cast<ijlInit_fn>(reinterpret_cast<void*>(::GetProcAddress(library, "ijlInit")));
  functions.read = reinterpret_cast<ijlRead_fn>(reinterpret_cast<void*>(::GetProcAddress(library, "ijlRead")));
  functions.free = reinterpret_cast<ijlFree_fn>(reinterpret_cast<void*>(::GetProcAddress(library, "ijlFree")));
  if (!functions.init || !functions.read || !functions.free) return IjlFunctions{};
  return functions;
}

}  // namespace player
