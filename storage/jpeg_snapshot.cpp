/*
 * Compresses one picture from memory to memory through a JPEG library that is loaded at run time.
 * The entry points are looked up on the first EncodeJpeg call and shared by later ones. Each
 * encode then runs in a fixed order: init, fill in the properties, write, free.
 */
#include "storage/jpeg_snapshot.h"

#include <windows.h>

#include "base/dib_layout.h"
#include "outside/include/ijl15.h"

namespace storage {

namespace {

struct JpegLibrary {
  ijlInit_fn init = nullptr;
  ijlWrite_fn write = nullptr;
  ijlFree_fn free = nullptr;

  JpegLibrary() {
    HMODULE module = LoadLibraryA("ijl15.dll");  // kept for the life of the program
    // The pointers stay null, so Usable reports false and EncodeJpeg returns 0.
    if (module == nullptr) return;
    init = reinterpret_cast<ijlInit_fn>(reinterpret_cast<void*>(GetProcAddress(module, "ijlInit")));
    write = reinterpret_cast<ijlWrite_fn>(reinterpret_cast<void*>(GetProcAddress(module, "ijlWrite")));
    free = reinterpret_cast<ijlFree_fn>(reinterpret_cast<void*>(GetProcAddress(module, "ijlFree")));
  }
  bool Usable() const { return init != nullptr && write != nullptr && free != nullptr; }
};

}  // namespace

int EncodeJpeg(uint8_t* jpeg, const uint8_t* image, int width, int height, int quality) {
  // Constructed once, on the first call; a load that failed is not tried again until the program
  // restarts.
  static const JpegLibrary library;
  // The 4096 limits also keep the capacity computed below within 32 bits: 4096 x 3 x 4096 is
  // 50,331,648.
  if (!library.Usable() || jpeg == nullptr || image == nullptr || width <= 0 || height <= 0 || width > 4096 ||
      height > 4096) {
    return 0;
  }
  JPEG_CORE_PROPERTIES props{};
  if (library.init(&props) != IJL_OK) return 0;
  const uint32_t row = uint32_t(width) * 3;
  props.DIBWidth = uint32_t(width);
  props.DIBHeight = -height;  // bottom-up rows
  props.DIBBytes = const_cast<uint8_t*>(image);
  props.DIBChannels = 3;
  props.DIBColor = IJL_BGR;
  // Padding is the stride less the pixel bytes: a width of 5 has 15 pixel bytes in a 16-byte row,
  // so 1.
  props.DIBPadBytes = uint32_t(base::DibStride(width, 24)) - row;
  props.JPGWidth = uint32_t(width);
  props.JPGHeight = uint32_t(height);
  props.JPGChannels = 3;
  props.JPGColor = IJL_YCBCR;
  props.JPGSubsampling = IJL_411;
  props.jquality = uint32_t(quality);
  props.JPGBytes = jpeg;
  // The field works both ways: it holds the capacity before the write and the JPEG's size after
  // it, so it is read back only on success.
  props.JPGSizeBytes = row * uint32_t(height);  // the destination's capacity
  const IJLERR written = library.write(&props, IJL_JBUFF_WRITEWHOLEIMAGE);
  const int size = written == IJL_OK ? int(props.JPGSizeBytes) : 0;
  // Once init has succeeded, free must run whether or not the write worked.
  library.free(&props);
  return size;
}

}  // namespace storage
