/*
 * Turns JPEG bytes in memory into a packed BGR picture through three functions looked up in
 * ijl15.dll. Load must succeed before Decode, which otherwise fails with a reason. Decode reads
 * the picture's dimensions first, sizes a buffer from them, then has the library fill it. Load and
 * Unload keep the module handle and the three pointers all set or all null, so testing module_ is
 * enough.
 */
#include "sdk/win32/ijl_snapshot_decoder.h"

#include <windows.h>

#include "outside/include/ijl15.h"
#include "sdk/snapshot_picture.h"

namespace sdk {

IjlSnapshotDecoder::~IjlSnapshotDecoder() { Unload(); }

bool IjlSnapshotDecoder::Load(std::string& why) {
  if (module_) return true;
  HMODULE module = LoadLibraryA("ijl15.dll");
  if (!module) {
    why = "ijl15.dll cannot be loaded";
    return false;
  }
  void* init = reinterpret_cast<void*>(GetProcAddress(module, "ijlInit"));
  void* read = reinterpret_cast<void*>(GetProcAddress(module, "ijlRead"));
  void* free = reinterpret_cast<void*>(GetProcAddress(module, "ijlFree"));
  if (!init || !read || !free) {
    // module_ is still null here, so this handle must be freed now; Unload would not see it.
    FreeLibrary(module);
    why = "ijl15.dll lacks ijlInit, ijlRead or ijlFree";
    return false;
  }
  module_ = module;
  init_ = init;
  read_ = read;
  free_ = free;
  return true;
}

void IjlSnapshotDecoder::Unload() {
  if (module_) FreeLibrary(static_cast<HMODULE>(module_));
  module_ = init_ = read_ = free_ = nullptr;
}

bool IjlSnapshotDecoder::Decode(const uint8_t* jpeg, size_t size, BgrPicture& picture, std::string& why) {
  if (!module_) {
    why = "the JPEG library is not loaded";
    return false;
  }
  if (size == 0 || size > 0x7FFFFFFF) {
    why = "no JPEG data";
    return false;
  }
  const auto init = reinterpret_cast<ijlInit_fn>(init_);
  const auto read = reinterpret_cast<ijlRead_fn>(read_);
  const auto release = reinterpret_cast<ijlFree_fn>(free_);
  JPEG_CORE_PROPERTIES props{};
  if (init(&props) != IJL_OK) {
    why = "the JPEG library did not start";
    return false;
  }
  // JPGBytes is not a pointer to const, hence the cast.
  props.JPGBytes = const_cast<uint8_t*>(jpeg);
  props.JPGSizeBytes = uint32_t(size);
  bool ok = false;
  // This pass fills in only the JPG fields; the buffer below cannot be sized without them.
  if (read(&props, IJL_JBUFF_READPARAMS) != IJL_OK) {
    why = "not a JPEG picture";
  } else if (props.JPGChannels != 1 && props.JPGChannels != 3) {
    why = "JPEG pictures of " + std::to_string(props.JPGChannels) + " channels are not shown";
  } else if (props.JPGWidth > 65535 || props.JPGHeight > 65535 ||
             !SnapshotSizeFits(int(props.JPGWidth), int(props.JPGHeight))) {
    why = "the picture is too large";
  } else {
    const int width = int(props.JPGWidth);
    const int height = int(props.JPGHeight);
    const int channels = int(props.JPGChannels);
    std::vector<uint8_t> rows(size_t(width) * height * channels);
    props.DIBBytes = rows.data();
    props.DIBWidth = uint32_t(width);
    props.DIBHeight = height;  // top row first
    // Rows are packed without padding: 10 BGR pixels take 30 bytes, not 32.
    props.DIBPadBytes = 0;
    props.DIBChannels = uint32_t(channels);
    props.DIBColor = channels == 1 ? IJL_G : IJL_BGR;
    if (read(&props, IJL_JBUFF_READWHOLEIMAGE) != IJL_OK) {
      why = "the JPEG picture cannot be decoded";
    } else {
      // picture is first touched here, so a failed decode leaves the caller's picture unchanged.
      picture.width = width;
      picture.height = height;
      if (channels == 3) {
        picture.bgr = std::move(rows);
      } else {
        picture.bgr.resize(rows.size() * 3);
        for (size_t i = 0; i < rows.size(); ++i) {
          // A grey sample of 64 becomes the pixel 64, 64, 64.
          picture.bgr[i * 3] = picture.bgr[i * 3 + 1] = picture.bgr[i * 3 + 2] = rows[i];
        }
      }
      ok = true;
    }
  }
  // Every path after a successful init ends here, so the library's state is released on failures
  // too.
  release(&props);
  return ok;
}

}  // namespace sdk
