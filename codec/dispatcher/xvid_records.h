// Byte layouts of the XviD 1.x records (version 0x10100) as the 32-bit
// libraries "TKRME50.dll" and "TKRMD50.dll" read them, with the fields of
// those libraries after the published ones.
#pragma once

#include <cstddef>

#include "codec/dispatcher/record32.h"
#include "outside/include/xvid_interface.h"

namespace orv::xvid {

namespace gbl_init {
constexpr std::size_t kSize = 12, kVersion = 0, kCpuFlags = 4, kDebug = 8;
}
namespace image {  // xvid_image_t, inside the frame records
// Four plane pointers fill bytes 4 to 19 and four strides bytes 20 to 35, so an image takes 36
// bytes. The frame records depend on this: the encoder's input at 40 ends at 76, where kType
// begins.
constexpr std::size_t kCsp = 0, kPlane = 4, kStride = 20;
}
namespace enc_create {
// Offsets that are skipped belong to fields the codec does not name. Each quantiser limit is an
// array of three 4-byte values, so 68 runs up to 80 and 80 up to the handle at 92. The key words
// and the map follow the handle and bring the size from 96 to 112.
constexpr std::size_t kSize = 112, kVersion = 0, kProfile = 4, kWidth = 8, kHeight = 12, kNumZones = 16, kZones = 20,
                      kNumPlugins = 24, kPlugins = 28, kFincr = 44, kFbase = 48, kMaxKeyInterval = 52, kMinQuant = 68,
                      kMaxQuant = 80, kHandle = 92, kKeyWord1 = 96, kKeyWord2 = 100, kMbMap = 104, kMbMapFlag = 108;
}
namespace enc_plugin {
// Both fields are pointers stored in 4 bytes, which is why the record is 8 bytes long whatever the
// pointer size of the build.
constexpr std::size_t kSize = 8, kFunc = 0, kParam = 4;
}
namespace plugin_single {
constexpr std::size_t kSize = 20, kVersion = 0, kBitrate = 4, kReactionDelayFactor = 8, kAveragingPeriod = 12,
                      kBuffer = 16;
}
namespace enc_frame {
constexpr std::size_t kSize = 100, kVersion = 0, kVolFlags = 4, kVopFlags = 32, kMotion = 36, kInput = 40, kType = 76,
                      kQuant = 80, kBitstream = 88, kLength = 92, kOutFlags = 96;
}
namespace enc_stats {
// Only the version is set by the codec, but the record needs its full size because the library
// writes its statistics into it.
constexpr std::size_t kSize = 52, kVersion = 0;
}
namespace dec_create {
// The handle is not the last field: the library writes it at 12, while the key words and the map
// after it are input.
constexpr std::size_t kSize = 32, kVersion = 0, kWidth = 4, kHeight = 8, kHandle = 12, kKeyWord1 = 16, kKeyWord2 = 20,
                      kMbMap = 24, kMbMapFlag = 28;
}
namespace dec_frame {
// The output image starts at 16 and takes 36 bytes, which puts kWmRatio at 52 and the end of the
// record at 56.
constexpr std::size_t kSize = 56, kVersion = 0, kGeneral = 4, kBitstream = 8, kLength = 12, kOutput = 16, kWmRatio = 52;
}
namespace dec_stats {
constexpr std::size_t kSize = 32, kVersion = 0;
}

#if defined(OUTSIDE_I686)
// These checks hold only where pointers are 4 bytes wide, hence the condition around them. Other
// builds do not verify the offsets, so a changed constant needs a build with OUTSIDE_I686 defined.
static_assert(sizeof(xvid_gbl_init_t) == gbl_init::kSize);
static_assert(offsetof(xvid_image_t, plane) == image::kPlane && offsetof(xvid_image_t, stride) == image::kStride);
static_assert(sizeof(xvid_enc_create_t) == enc_create::kSize);
static_assert(offsetof(xvid_enc_create_t, plugins) == enc_create::kPlugins);
static_assert(offsetof(xvid_enc_create_t, max_key_interval) == enc_create::kMaxKeyInterval);
static_assert(offsetof(xvid_enc_create_t, min_quant) == enc_create::kMinQuant);
static_assert(offsetof(xvid_enc_create_t, max_quant) == enc_create::kMaxQuant);
static_assert(offsetof(xvid_enc_create_t, handle) == enc_create::kHandle);
static_assert(offsetof(xvid_enc_create_t, key_word1) == enc_create::kKeyWord1);
// kKeyWord2 and kMbMap have no check of their own; they fill the two 4-byte places between the
// checked offsets 96 and 108.
static_assert(offsetof(xvid_enc_create_t, mb_map_flag) == enc_create::kMbMapFlag);
static_assert(sizeof(xvid_enc_plugin_t) == enc_plugin::kSize);
static_assert(sizeof(xvid_plugin_single_t) == plugin_single::kSize);
static_assert(sizeof(xvid_enc_frame_t) == enc_frame::kSize);
static_assert(offsetof(xvid_enc_frame_t, vop_flags) == enc_frame::kVopFlags);
static_assert(offsetof(xvid_enc_frame_t, input) == enc_frame::kInput);
static_assert(offsetof(xvid_enc_frame_t, type) == enc_frame::kType);
static_assert(offsetof(xvid_enc_frame_t, bitstream) == enc_frame::kBitstream);
static_assert(offsetof(xvid_enc_frame_t, out_flags) == enc_frame::kOutFlags);
static_assert(sizeof(xvid_enc_stats_t) == enc_stats::kSize);
static_assert(sizeof(xvid_dec_create_t) == dec_create::kSize);
static_assert(offsetof(xvid_dec_create_t, handle) == dec_create::kHandle);
static_assert(offsetof(xvid_dec_create_t, mb_map_flag) == dec_create::kMbMapFlag);
static_assert(sizeof(xvid_dec_frame_t) == dec_frame::kSize);
static_assert(offsetof(xvid_dec_frame_t, output) == dec_frame::kOutput);
static_assert(offsetof(xvid_dec_frame_t, wm_ratio) == dec_frame::kWmRatio);
static_assert(sizeof(xvid_dec_stats_t) == dec_stats::kSize);
#endif

using GblInit = Record32<gbl_init::kSize>;
using EncCreate = Record32<enc_create::kSize>;
using EncPlugin = Record32<enc_plugin::kSize>;
using PluginSingle = Record32<plugin_single::kSize>;
using EncFrame = Record32<enc_frame::kSize>;
using EncStats = Record32<enc_stats::kSize>;
using DecCreate = Record32<dec_create::kSize>;
using DecFrame = Record32<dec_frame::kSize>;
using DecStats = Record32<dec_stats::kSize>;

}  // namespace orv::xvid
