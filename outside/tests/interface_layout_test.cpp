// Byte offsets of the interface records that callers fill by offset or that
// cross the DLL boundary. The 32-bit layouts are also fixed by static_asserts
// in the headers; this checks the named fields callers rely on.
#include <cstddef>

#include <gtest/gtest.h>

#include "outside/include/decode_dll.h"
#include "outside/include/h264_decoder_interface.h"
#include "outside/include/h264_encoder_interface.h"
#include "outside/include/ijl15.h"
#include "outside/include/mpeg1_encoder.h"
#include "outside/include/xvid_interface.h"

// Pins the memory layout of the records shared with the codec libraries, since a shifted field
// would make a caller read or write the wrong bytes. Most checks compare offsets or sizes
// directly; the declared function is defined in a C source, so calling it also ties that C build
// of the headers into this test.
extern "C" int outside_headers_c_sizes(void);

namespace {

TEST(InterfaceLayout, OldX264ParamOffsetsOn32Bit) {
  // The table below holds byte offsets for 4-byte pointers, so a build with wider pointers is
  // skipped, not compared.
  if (sizeof(void*) != 4) {
    GTEST_SKIP() << "offsets are fixed for the 32-bit library only";
  }
  struct Case {
    size_t actual;
    size_t expected;
  };
  const Case cases[] = {
      {offsetof(x264_param_t, i_key_word2), 12},    {offsetof(x264_param_t, i_key_mode), 16},
      {offsetof(x264_param_t, i_key_word1), 20},    {offsetof(x264_param_t, i_width), 24},
      {offsetof(x264_param_t, i_height), 28},       {offsetof(x264_param_t, i_keyint_max), 60},
      {offsetof(x264_param_t, i_keyint_min), 64},   {offsetof(x264_param_t, i_qp_constant), 368},
      {offsetof(x264_param_t, i_qp_min), 372},      {offsetof(x264_param_t, i_qp_max), 376},
      {offsetof(x264_param_t, i_qp_step), 380},     {offsetof(x264_param_t, b_cbr), 384},
      {offsetof(x264_param_t, i_bitrate), 388},     {offsetof(x264_param_t, p_mb_map), 464},
      {offsetof(x264_param_t, i_mb_map_flag), 468},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(InterfaceLayout, XvidKeyFieldsFollowHandle) {
  // The key words must follow the handle with no gap, at handle + 4 with 4-byte pointers and
  // handle + 8 with 8-byte ones.
  EXPECT_EQ(offsetof(xvid_enc_create_t, key_word1), offsetof(xvid_enc_create_t, handle) + sizeof(void*));
  EXPECT_EQ(offsetof(xvid_dec_create_t, key_word1), offsetof(xvid_dec_create_t, handle) + sizeof(void*));
  EXPECT_EQ(offsetof(xvid_dec_frame_t, wm_ratio), offsetof(xvid_dec_frame_t, output) + sizeof(xvid_image_t));
}

TEST(InterfaceLayout, EncoderClassIsOnePointer) {
  // An added data member would grow the object past the storage that an already built caller
  // reserves for it.
  EXPECT_EQ(sizeof(CMPEG1Encoder), sizeof(void*));
  EXPECT_GT(outside_headers_c_sizes(), 0);
}

}  // namespace
