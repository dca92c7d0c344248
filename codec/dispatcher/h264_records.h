// Byte layouts of the records of the H.264 encoder library "TKRHE50.dll"
// (the old x264 interface with fields of its own for keyed streams).
#pragma once

#include <cstddef>

#include "codec/dispatcher/record32.h"
#include "outside/include/h264_encoder_interface.h"

namespace orv::h264 {

namespace param {
// Byte offsets into the encoder's parameter record, in the library's 32-bit layout. A pointer
// therefore takes 4 bytes: kMbMap is at 464 and the next field, kMbMapFlag, at 468.
constexpr std::size_t kSize = 504, kKeyWord2 = 12, kKeyMode = 16, kKeyWord1 = 20, kWidth = 24, kHeight = 28,
                      kKeyIntervalMax = 60, kKeyIntervalMin = 64, kQpConstant = 368, kQpMin = 372, kQpMax = 376,
                      kQpStep = 380, kBitRateMode = 384, kBitRate = 388, kMbMap = 464, kMbMapFlag = 468;
}
namespace picture {
// The fields from kCsp on belong to the image structure nested in the picture. kStride and kPlane
// each leave room for four 4-byte entries: 24 to 40 and 40 to 56, the end of the record.
constexpr std::size_t kSize = 56, kType = 0, kQpPlus1 = 4, kPts = 8, kCsp = 16, kPlaneCount = 20, kStride = 24,
                      kPlane = 40;
}
// Element n of the list begins at byte n * 16, so the third one is at 32.
constexpr std::size_t kNalSize = 16;  // one element of the library's NAL list

#if defined(OUTSIDE_I686)
// Checked in the 32-bit build alone, because wider pointers would move the fields of the library's
// own structures. A constant and its field must change together, or that build stops here.
static_assert(sizeof(x264_param_t) == param::kSize);
static_assert(offsetof(x264_param_t, i_key_word2) == param::kKeyWord2);
static_assert(offsetof(x264_param_t, i_key_mode) == param::kKeyMode);
static_assert(offsetof(x264_param_t, i_key_word1) == param::kKeyWord1);
static_assert(offsetof(x264_param_t, i_width) == param::kWidth);
static_assert(offsetof(x264_param_t, i_keyint_max) == param::kKeyIntervalMax);
static_assert(offsetof(x264_param_t, i_keyint_min) == param::kKeyIntervalMin);
static_assert(offsetof(x264_param_t, i_qp_constant) == param::kQpConstant);
static_assert(offsetof(x264_param_t, b_cbr) == param::kBitRateMode);
static_assert(offsetof(x264_param_t, i_bitrate) == param::kBitRate);
static_assert(offsetof(x264_param_t, p_mb_map) == param::kMbMap);
static_assert(offsetof(x264_param_t, i_mb_map_flag) == param::kMbMapFlag);
static_assert(sizeof(x264_picture_t) == picture::kSize);
static_assert(offsetof(x264_picture_t, img) + offsetof(x264_image_t, i_csp) == picture::kCsp);
static_assert(offsetof(x264_picture_t, img) + offsetof(x264_image_t, i_stride) == picture::kStride);
static_assert(offsetof(x264_picture_t, img) + offsetof(x264_image_t, plane) == picture::kPlane);
static_assert(sizeof(x264_nal_t) == kNalSize);
#endif

using Param = Record32<param::kSize>;
using Picture = Record32<picture::kSize>;

}  // namespace orv::h264
