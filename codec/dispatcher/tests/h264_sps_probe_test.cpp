// The parameter-set probe against real sequence parameter sets made by
// libx264 in many shapes (cropping, interlace, 4:2:2 and 4:4:4, scaling
// matrices), and against damaged ones.
#include "codec/dispatcher/h264_sps_probe.h"

#include <gtest/gtest.h>

#include <vector>

extern "C" {
#include <x264.h>
}

namespace orv::h264 {
namespace {

// Any non-null cqm selects the JVT matrices; the text itself is not looked at.
struct Shape {
  int width, height, csp;
  bool interlaced;
  const char* cqm;  // "jvt" adds scaling matrices
};

// Returns the units libx264 emits before the first picture, joined with their start codes. The
// result is empty if the encoder cannot be opened or gives no headers, so a caller has to check
// for that.
std::vector<uint8_t> Headers(const Shape& shape) {
  x264_param_t param;
  // Fills the whole record, so it must come before the fields of the shape are set.
  x264_param_default_preset(&param, "ultrafast", nullptr);
  param.i_width = shape.width;
  param.i_height = shape.height;
  param.i_csp = shape.csp;
  param.b_interlaced = shape.interlaced;
  param.i_log_level = X264_LOG_NONE;
  if (shape.cqm) param.i_cqm_preset = X264_CQM_JVT;
  x264_t* encoder = x264_encoder_open(&param);
  std::vector<uint8_t> bytes;
  if (encoder == nullptr) return bytes;
  x264_nal_t* nals = nullptr;
  int count = 0;
  if (x264_encoder_headers(encoder, &nals, &count) > 0)
    for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), nals[i].p_payload, nals[i].p_payload + nals[i].i_payload);
  // The payloads belong to the encoder, so they have to be copied before it is closed.
  x264_encoder_close(encoder);
  return bytes;
}

TEST(H264SpsProbe, ReadsTheCroppedSizeOfRealParameterSets) {
  // H.264 codes whole 16 x 16 macroblocks, so some sizes exist only through cropping: 1080 lines
  // are coded as 1088, and 350 x 286 as 352 x 288. A probe that ignored cropping would report the
  // larger size.
  const Shape shapes[] = {{176, 144, X264_CSP_I420, false, nullptr},   {352, 288, X264_CSP_I420, false, nullptr},
                          {1920, 1080, X264_CSP_I420, false, nullptr}, {720, 576, X264_CSP_I420, true, nullptr},
                          {720, 480, X264_CSP_I420, true, nullptr},    {350, 286, X264_CSP_I420, false, nullptr},
                          {704, 576, X264_CSP_I422, false, nullptr},   {640, 360, X264_CSP_I444, false, nullptr},
                          {320, 240, X264_CSP_I420, false, "jvt"},     {1280, 720, X264_CSP_I444, false, "jvt"}};
  for (const Shape& shape : shapes) {
    std::vector<uint8_t> headers = Headers(shape);
    ASSERT_FALSE(headers.empty()) << shape.width << "x" << shape.height;
    SpsProbe probe = ProbeSequenceParameterSets(headers.data(), headers.size());
    ASSERT_EQ(probe.outcome, SpsProbe::kFound) << shape.width << "x" << shape.height;
    EXPECT_EQ(probe.width, shape.width);
    EXPECT_EQ(probe.height, shape.height);
  }
}

// Separates two outcomes: kNone when there is no sequence parameter set to read, and kMalformed
// when one begins but cannot be read to its end.
TEST(H264SpsProbe, NoParameterSetAndDamagedOnes) {
  std::vector<uint8_t> headers = Headers({352, 288, X264_CSP_I420, false, nullptr});
  // Only the picture parameter set: nothing to go by.
  std::size_t pps = 0;
  // Looks for a four-byte start code followed by a unit of type 8, the picture parameter set.
  // Starting at 4 skips the start code at the front, so 0 can mean "not found".
  for (std::size_t i = 4; i + 4 < headers.size(); ++i)
    if (headers[i] == 0 && headers[i + 1] == 0 && headers[i + 2] == 0 && headers[i + 3] == 1 &&
        (headers[i + 4] & 0x1F) == 8)
      pps = i;
  ASSERT_GT(pps, 0u);
  std::vector<uint8_t> onlyPps(headers.begin() + pps, headers.end());
  EXPECT_EQ(ProbeSequenceParameterSets(onlyPps.data(), onlyPps.size()).outcome, SpsProbe::kNone);
  EXPECT_EQ(ProbeSequenceParameterSets(nullptr, 10).outcome, SpsProbe::kNone);
  // Cut inside the parameter set.
  for (std::size_t cut = 5; cut < 9; ++cut)
    EXPECT_EQ(ProbeSequenceParameterSets(headers.data(), cut).outcome, SpsProbe::kMalformed) << cut;
  // An endless run of zero bits in a size field.
  std::vector<uint8_t> zeros = {0, 0, 0, 1, 0x67, 66, 0, 30};
  // Size fields are Exp-Golomb codes, whose leading zeros give their length. These 512 zero bits
  // never reach the closing one, so the reader must stop by itself.
  zeros.insert(zeros.end(), 64, 0x00);
  EXPECT_EQ(ProbeSequenceParameterSets(zeros.data(), zeros.size()).outcome, SpsProbe::kMalformed);
}

}  // namespace
}  // namespace orv::h264
