// "TKRHE50.dll" and "TKRHD50.dll" driven the way the H.264 adapter drives
// them: plain and keyed round trips, the three deblocking calls, bad input.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "outside/include/h264_decoder_interface.h"
#include "outside/include/h264_encoder_interface.h"
#include "outside/testing/standin_library.h"
#include "outside/testing/test_pictures.h"

namespace {

// OpenEncoder, Encode and most tests share this size, which makes a YUY2 picture 202,752 bytes.
constexpr int kWidth = 352;
constexpr int kHeight = 288;

// Pairs the encoder library with the decoder library, so that what one writes can be read by the
// other. OpenEncoder and Encode cover the coding side, while each test creates, sets up and
// releases its own decoders.
class H264Standins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(encoder_library_.Loaded() && decoder_library_.Loaded());
    param_default_ = encoder_library_.Bind<x264_param_default_fn>("x264_param_default");
    open_ = encoder_library_.Bind<x264_encoder_open_fn>("x264_encoder_open");
    encode_ = encoder_library_.Bind<x264_encoder_encode_fn>("x264_encoder_encode");
    nal_encode_ = encoder_library_.Bind<x264_nal_encode_fn>("x264_nal_encode");
    close_ = encoder_library_.Bind<x264_encoder_close_fn>("x264_encoder_close");
    // These two exports only have to exist. No test calls them, so their pointers are not kept.
    ASSERT_TRUE(encoder_library_.Bind<x264_encoder_headers_fn>("x264_encoder_headers"));
    ASSERT_TRUE(encoder_library_.Bind<x264_encoder_reconfig_fn>("x264_encoder_reconfig"));
    init_ = decoder_library_.Bind<H264Dec_Init_fn>("Init");
    assign_ = decoder_library_.Bind<H264Dec_Assign_Param_fn>("Assign_Param");
    // The three decode calls share one signature and sit in an array so a test can loop over them.
    // Other tests pick one by index: 0 is Decode, 1 is Decode_adaptive and 2 is Decode_nondeblock.
    decode_[0] = decoder_library_.Bind<H264Dec_Decode_fn>("Decode");
    decode_[1] = decoder_library_.Bind<H264Dec_Decode_fn>("Decode_adaptive");
    decode_[2] = decoder_library_.Bind<H264Dec_Decode_fn>("Decode_nondeblock");
    ratio_ = decoder_library_.Bind<H264Dec_Get_Wmratio_fn>("Get_Wmratio");
    release_ = decoder_library_.Bind<H264Dec_Release_fn>("Release");
    ASSERT_TRUE(param_default_ && open_ && encode_ && nal_encode_ && close_ && init_ && assign_ && decode_[0] &&
                decode_[1] && decode_[2] && ratio_ && release_);
  }

  x264_t* OpenEncoder(int key1, int key2) {
    x264_param_t param;
    // The defaults must be filled in first: param starts uninitialised, and a later call could
    // overwrite the settings below.
    param_default_(&param);
    param.i_width = kWidth;
    param.i_height = kHeight;
    param.i_qp_constant = 24;
    param.i_qp_min = 24;
    param.i_qp_max = 29;
    param.i_qp_step = 1;
    param.b_cbr = 1;
    param.i_bitrate = 715;
    // Ten is longer than the 8-picture sequence, so the interval alone does not call for the
    // second key picture there.
    param.i_keyint_max = param.i_keyint_min = 10;
    param.i_key_word2 = key2;
    // Only key1 decides whether the stream is keyed. With key1 at 0 the mode is none, even if key2
    // is set.
    param.i_key_mode = key1 != 0 ? X264_KEY_MODE_KEYED : X264_KEY_MODE_NONE;
    param.i_key_word1 = key1;
    return open_(&param);
  }

  // One picture through the encoder and x264_nal_encode, as the adapter does.
  bool Encode(x264_t* h, const std::vector<uint8_t>& picture, bool key, std::vector<uint8_t>& out, bool& was_key) {
    x264_picture_t in{}, result{};
    in.i_type = key ? X264_TYPE_IDR : X264_TYPE_AUTO;
    in.img.i_csp = X264_CSP_YUY2;
    in.img.i_plane = 1;
    in.img.plane[0] = const_cast<uint8_t*>(picture.data());
    // YUY2 is one packed plane with 2 bytes a pixel, so a row is 704 bytes.
    in.img.i_stride[0] = 2 * kWidth;
    x264_nal_t* nals = nullptr;
    int count = 0;
    if (encode_(h, &nals, &count, &in, &result) < 0) {
      return false;
    }
    // Four bytes a pixel is twice the raw picture, which leaves ample room for the coded units.
    // The buffer is cut to the real length at the end.
    out.assign(size_t(kWidth) * kHeight * 4, 0);
    int len = 0;
    for (int i = 0; i < count; ++i) {
      // On entry room is the space left, and on return it is the number of bytes written. Units of
      // 20 and 500 bytes would land at offsets 0 and 20 and give len = 520. A refused unit sets
      // room to 0 and so adds nothing.
      int room = int(out.size()) - len;
      nal_encode_(out.data() + len, &room, 1, &nals[i]);
      len += room;
    }
    out.resize(size_t(len));
    // The key flag comes from the type the encoder reports, not from the type that was asked for.
    was_key = result.i_type == X264_TYPE_IDR;
    return len > 0;
  }

  StandinLibrary encoder_library_{"TKRHE50.dll"};
  StandinLibrary decoder_library_{"TKRHD50.dll"};
  x264_param_default_fn param_default_ = nullptr;
  x264_encoder_open_fn open_ = nullptr;
  x264_encoder_encode_fn encode_ = nullptr;
  x264_nal_encode_fn nal_encode_ = nullptr;
  x264_encoder_close_fn close_ = nullptr;
  H264Dec_Init_fn init_ = nullptr;
  H264Dec_Assign_Param_fn assign_ = nullptr;
  H264Dec_Decode_fn decode_[3] = {};
  H264Dec_Get_Wmratio_fn ratio_ = nullptr;
  H264Dec_Release_fn release_ = nullptr;
};

TEST_F(H264Standins, Yuy2SequenceRoundTripThroughEachDecodeCall) {
  x264_t* encoder = OpenEncoder(0, 0);
  ASSERT_NE(encoder, nullptr);
  std::vector<std::vector<uint8_t>> sources, coded;
  for (int i = 0; i < 8; ++i) {
    sources.push_back(outside_test::MakeYuy2Frame(kWidth, kHeight, i));
    std::vector<uint8_t> out;
    bool key = false;
    ASSERT_TRUE(Encode(encoder, sources.back(), i == 0 || i == 4, out, key)) << i;
    // Only the pictures requested as IDR have their type checked; for the others the encoder is
    // free to choose.
    if (i == 0 || i == 4) {
      EXPECT_TRUE(key) << i;
    }
    coded.push_back(out);
  }
  close_(encoder);
  // The sequence is coded once and decoded three times. Each decode call gets a new decoder, which
  // starts on the IDR picture at index 0 and takes the rest in order.
  for (H264Dec_Decode_fn decode : decode_) {
    void* decoder = init_();
    ASSERT_NE(decoder, nullptr);
    assign_(decoder, 0, 0, 0, nullptr, 0);
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);
    for (size_t i = 0; i < coded.size(); ++i) {
      ASSERT_EQ(decode(decoder, coded[i].data(), picture.data(), int(coded[i].size())), H264_DEC_OK) << i;
      // The coding is lossy, so the decoded picture is held to a PSNR floor against its source and
      // not to equality.
      EXPECT_GT(outside_test::Psnr(picture, sources[i]), 32.0) << i;
      EXPECT_EQ(ratio_(decoder), 100);
    }
    release_(decoder);
  }
}

TEST_F(H264Standins, KeyedStreamOpensOnlyWithTheRightKey) {
  struct Case {
    int key1;
    int key2;
    int status;
  };
  // The expected status tells a wrong key from no key at all: any non-zero key word that does not
  // match gives LOCKED, while two zeros give LOCKED2.
  const Case cases[] = {{0x5eed, 77, H264_DEC_KEYED_UNLOCKED},
                        {0x5eee, 77, H264_DEC_KEYED_LOCKED},
                        {0, 77, H264_DEC_KEYED_LOCKED},  // a key, but not this one
                        {0, 0, H264_DEC_KEYED_LOCKED2}};
  x264_t* encoder = OpenEncoder(0x5eed, 77);
  const std::vector<uint8_t> source = outside_test::MakeYuy2Frame(kWidth, kHeight, 0);
  std::vector<uint8_t> coded;
  bool key = false;
  ASSERT_TRUE(Encode(encoder, source, true, coded, key));
  close_(encoder);
  for (const Case& c : cases) {
    void* decoder = init_();
    // Assign_Param takes key2 before key1, the reverse of OpenEncoder. One non-zero word is enough
    // to pass 3, so the case {0, 77} still counts as having a key.
    assign_(decoder, (c.key1 != 0 || c.key2 != 0) ? 3 : 0, c.key2, c.key1, nullptr, 0);
    // The 0x5A fill lets the locked cases show that not one byte of the output was written.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2, 0x5A);
    EXPECT_EQ(decode_[1](decoder, coded.data(), picture.data(), int(coded.size())), c.status) << c.key1;
    if (c.status == H264_DEC_KEYED_UNLOCKED) {
      EXPECT_GT(outside_test::Psnr(picture, source), 32.0);
    } else {
      EXPECT_EQ(picture, std::vector<uint8_t>(picture.size(), 0x5A));
    }
    release_(decoder);
  }
}

TEST_F(H264Standins, BadInputGivesStatusesNotCrashes) {
  x264_t* encoder = OpenEncoder(0, 0);
  std::vector<uint8_t> coded;
  bool key = false;
  ASSERT_TRUE(Encode(encoder, outside_test::MakeYuy2Frame(kWidth, kHeight, 0), true, coded, key));
  // nal_encode never writes past the room it is given.
  x264_picture_t in{}, result{};
  in.img.i_csp = X264_CSP_YUY2;
  const std::vector<uint8_t> picture = outside_test::MakeYuy2Frame(kWidth, kHeight, 1);
  in.img.plane[0] = const_cast<uint8_t*>(picture.data());
  x264_nal_t* nals = nullptr;
  int count = 0;
  // Stride, plane count and type are left at zero in this picture, and the encoder is still
  // expected to take it.
  ASSERT_EQ(encode_(encoder, &nals, &count, &in, &result), 0);
  ASSERT_GT(count, 0);
  std::vector<uint8_t> tiny(8, 0xEE);
  // Only 4 of the 8 bytes are offered. The unit does not fit, so the call must return -1, set room
  // to 0 and leave even the offered bytes untouched.
  int room = 4;
  EXPECT_EQ(nal_encode_(tiny.data(), &room, 1, &nals[0]), -1);
  EXPECT_EQ(room, 0);
  EXPECT_EQ(tiny, std::vector<uint8_t>(8, 0xEE));
  close_(encoder);
  x264_param_t odd;
  param_default_(&odd);
  odd.i_width = 351;
  odd.i_height = 288;
  EXPECT_EQ(open_(&odd), nullptr);

  void* decoder = init_();
  // Damaged data could describe some other picture size, so the output has room for the largest
  // picture the decoder accepts.
  std::vector<uint8_t> out(size_t(H264_DECODER_MAX_WIDTH) * H264_DECODER_MAX_HEIGHT * 2);
  EXPECT_EQ(decode_[0](decoder, coded.data(), out.data(), 0), H264_DEC_BAD_PARAM);
  EXPECT_EQ(decode_[0](nullptr, coded.data(), out.data(), 10), H264_DEC_BAD_PARAM);
  std::mt19937 random(9);
  for (int round = 0; round < 20; ++round) {
    // The prefix is never empty and never longer than the coded data: 1 byte in round 0, 72 in
    // round 1. Odd rounds keep the length but carry random bytes.
    std::vector<uint8_t> data(coded.begin(), coded.begin() + 1 + (round * 71) % coded.size());
    if (round % 2) {
      for (auto& b : data) {
        b = uint8_t(random());
      }
    }
    const int status = decode_[2](decoder, data.data(), out.data(), int(data.size()));
    // A cut stream may decode, fail or end before it holds a picture, so these three statuses are
    // all acceptable.
    EXPECT_TRUE(status == H264_DEC_OK || status == H264_DEC_FAILED || status == H264_DEC_NO_PICTURE) << status;
  }
  release_(decoder);
}

TEST_F(H264Standins, PictureLargerThanTheDecoderBoundIsRefused) {
  x264_param_t param;
  param_default_(&param);
  param.i_width = 1280;
  param.i_height = 720;
  // The encoder accepts 1280 x 720, so the refusal tested here is the decoder's alone.
  x264_t* encoder = open_(&param);
  ASSERT_NE(encoder, nullptr);
  std::vector<uint8_t> picture(size_t(1280) * 720 * 2, 128);
  x264_picture_t in{}, result{};
  in.i_type = X264_TYPE_IDR;
  in.img.i_csp = X264_CSP_YUY2;
  in.img.plane[0] = picture.data();
  x264_nal_t* nals = nullptr;
  int count = 0;
  ASSERT_EQ(encode_(encoder, &nals, &count, &in, &result), 0);
  // The raw picture size is enough room, because a flat grey picture codes to far less.
  std::vector<uint8_t> coded(picture.size());
  int len = 0;
  for (int i = 0; i < count; ++i) {
    int room = int(coded.size()) - len;
    nal_encode_(coded.data() + len, &room, 1, &nals[i]);
    len += room;
  }
  close_(encoder);
  void* decoder = init_();
  // Sized to the decoder's bound plus 16 bytes and filled with 0x11, so the comparison below
  // catches a write inside the bound as well as just past it.
  std::vector<uint8_t> out(size_t(H264_DECODER_MAX_WIDTH) * H264_DECODER_MAX_HEIGHT * 2 + 16, 0x11);
  EXPECT_EQ(decode_[0](decoder, coded.data(), out.data(), len), H264_DEC_UNSUPPORTED);
  EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0x11));
  release_(decoder);
}

}  // namespace
