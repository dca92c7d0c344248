// Byte layout of the JPEG library's core-properties record ("ijl15.dll") and
// of its version record.
#pragma once

#include <cstddef>

#include "codec/dispatcher/record32.h"
#include "outside/include/ijl15.h"

namespace orv::jpeg {

namespace core {
// Byte offsets in the 32-bit layout, where the pointers kDibBytes and kJpgBytes take 4 bytes each.
// kDibHeight is read as a signed value, since the adapter stores top-down pictures with a negative
// height.
constexpr std::size_t kSize = 148, kDibBytes = 4, kDibWidth = 8, kDibHeight = 12, kDibPadBytes = 16, kDibChannels = 20,
                      kDibColor = 24, kDibSubsampling = 28, kJpgFile = 32, kJpgBytes = 36, kJpgSizeBytes = 40,
                      kJpgWidth = 44, kJpgHeight = 48, kJpgChannels = 52, kJpgColor = 56, kJpgSubsampling = 60,
                      kQuality = 80, kDibLineBytes = 84;
}
namespace version {
// The field at 16 holds a pointer to the version text, not the characters themselves.
constexpr std::size_t kSize = 32, kVersionText = 16;
}

#if defined(OUTSIDE_I686)
// These hold for 32-bit pointers only, hence the condition around them. They tie the constants to
// the library's header, so a shifted field stops the build instead of corrupting a record.
static_assert(sizeof(JPEG_CORE_PROPERTIES) == core::kSize);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBBytes) == core::kDibBytes);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBHeight) == core::kDibHeight);
static_assert(offsetof(JPEG_CORE_PROPERTIES, DIBSubsampling) == core::kDibSubsampling);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGBytes) == core::kJpgBytes);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGHeight) == core::kJpgHeight);
static_assert(offsetof(JPEG_CORE_PROPERTIES, JPGSubsampling) == core::kJpgSubsampling);
static_assert(offsetof(JPEG_CORE_PROPERTIES, jquality) == core::kQuality);
// kDibLineBytes is the very start of the nested jprops structure.
static_assert(offsetof(JPEG_CORE_PROPERTIES, jprops) == core::kDibLineBytes);
static_assert(sizeof(IJLibVersion) == version::kSize);
static_assert(offsetof(IJLibVersion, Version) == version::kVersionText);
#endif

using CoreProperties = Record32<core::kSize>;
using LibVersion = Record32<version::kSize>;

}  // namespace orv::jpeg
