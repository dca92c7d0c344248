// "TKRME50.dll" and "TKRMD50.dll" driven the way the XviD adapter drives them:
// plain and keyed round trips, bounds and bad input.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "outside/testing/standin_library.h"
#include "outside/testing/test_pictures.h"
#include "outside/include/xvid_interface.h"

namespace {

// Drives the encoder and decoder libraries through entry points bound at run time, so a coded
// frame passes from one library to the other as plain bytes. The fixture binds the functions and
// runs the global initialisation before each test; its helpers fill the versioned records and
// report failed creation. The tests own the handles and destroy them through the same entry
// points. Results are judged by status codes, by picture quality, and by whether a pre-filled
// output buffer stayed untouched after a refusal.
constexpr int kWidth = 352;
constexpr int kHeight = 288;

class XvidStandins : public ::testing::Test {
 protected:
  // A missing library or export is a fatal failure, which keeps the test body from running, so the
  // tests call the bound pointers without checking them.
  void SetUp() override {
    ASSERT_TRUE(encoder_library_.Loaded() && decoder_library_.Loaded());
    encore_ = encoder_library_.Bind<xvid_encore_fn>("xvid_encore");
    decore_ = decoder_library_.Bind<xvid_decore_fn>("xvid_decore");
    plugin_single_ = encoder_library_.Bind<xvid_plugin_func*>("xvid_plugin_single");
    xvid_global_fn global = encoder_library_.Bind<xvid_global_fn>("xvid_global");
    ASSERT_TRUE(encore_ && decore_ && plugin_single_ && global);
    xvid_gbl_init_t init{XVID_VERSION_10100, 0, 0};
    EXPECT_EQ(global(nullptr, XVID_GBL_INIT, &init, nullptr), 0);
  }

  void* CreateEncoder(int key1, int key2) {
    xvid_plugin_single_t single{XVID_VERSION_10100, 945000, 5, 30, 3};
    // The encoder recognises its rate-control plug-in by comparing this pointer with its own
    // xvid_plugin_single, so it must come from the encoder library. Both plug-in records are
    // locals; the encoder copies the bitrate during creation (945000 / 1000 = 945) and keeps no
    // pointer to them.
    xvid_enc_plugin_t plugin{plugin_single_, &single};
    xvid_enc_create_t create{};
    create.version = XVID_VERSION_10100;
    create.profile = XVID_PROFILE_AS_L4;
    create.width = kWidth;
    create.height = kHeight;
    create.num_plugins = 1;
    create.plugins = &plugin;
    create.fincr = 1;
    create.fbase = 30;
    create.max_key_interval = 10;
    for (int i = 0; i < 3; ++i) {
      create.min_quant[i] = 2;
      create.max_quant[i] = 15;
    }
    create.key_word1 = key1;
    create.key_word2 = key2;
    EXPECT_EQ(encore_(nullptr, XVID_ENC_CREATE, &create, nullptr), 0);
    // The handle starts as null and a refused creation leaves it null, which the caller can test.
    return create.handle;
  }

  void* CreateDecoder(int width, int height, int key1, int key2) {
    xvid_dec_create_t create{};
    create.version = XVID_VERSION_10100;
    create.width = width;
    create.height = height;
    create.key_word1 = key1;
    create.key_word2 = key2;
    EXPECT_EQ(decore_(nullptr, XVID_DEC_CREATE, &create, nullptr), 0);
    return create.handle;
  }

  // Encodes one YUY2 picture as the adapter does; returns the bytes written.
  int Encode(void* handle, const std::vector<uint8_t>& picture, bool key, std::vector<uint8_t>& out, bool& was_key) {
    // YUY2 takes two bytes a pixel, so this reserves 352 * 288 * 2 = 202752 bytes.
    out.assign(size_t(kWidth) * kHeight * 2, 0);
    xvid_enc_frame_t frame{};
    frame.version = XVID_VERSION_10100;
    frame.vop_flags = 0x20;
    frame.motion = 0x01000000;
    frame.input.csp = XVID_CSP_YUY2;
    frame.input.plane[0] = const_cast<uint8_t*>(picture.data());
    frame.input.stride[0] = 2 * kWidth;
    frame.type = key ? 1 : 0;
    frame.quant = 4;
    frame.bitstream = out.data();
    // With no positive length stated, the encoder assumes room for one YUY2 picture, exactly the
    // size given to the buffer above.
    frame.length = -1;
    xvid_enc_stats_t stats{};
    stats.version = XVID_VERSION_10100;
    const int written = encore_(handle, XVID_ENC_ENCODE, &frame, &stats);
    was_key = (frame.out_flags & XVID_KEYFRAME) != 0;
    // On an error or an empty result the buffer keeps its full zeroed size, so the return value
    // must be checked before the data is used.
    if (written > 0) {
      out.resize(size_t(written));
    }
    return written;
  }

  // Rows are laid 704 bytes apart whatever size the decoder was created with, so the picture
  // buffer has to hold a full 352 x 288 frame even for the smaller decoder.
  int Decode(void* handle, const std::vector<uint8_t>& data, std::vector<uint8_t>& picture, int* ratio = nullptr) {
    xvid_dec_frame_t frame{};
    frame.version = XVID_VERSION_10100;
    frame.general = XVID_LOWDELAY;
    frame.bitstream = const_cast<uint8_t*>(data.data());
    frame.length = int(data.size());
    frame.output.csp = XVID_CSP_YUY2;
    frame.output.plane[0] = picture.data();
    frame.output.stride[0] = 2 * kWidth;
    xvid_dec_stats_t stats{};
    stats.version = XVID_VERSION_10100;
    const int status = decore_(handle, XVID_DEC_DECODE, &frame, &stats);
    if (ratio != nullptr) {
      *ratio = frame.wm_ratio;
    }
    return status;
  }

  // The function pointers below lead into these two libraries, so the libraries are kept as
  // members for the whole test.
  StandinLibrary encoder_library_{"TKRME50.dll"};
  StandinLibrary decoder_library_{"TKRMD50.dll"};
  xvid_encore_fn encore_ = nullptr;
  xvid_decore_fn decore_ = nullptr;
  xvid_plugin_func* plugin_single_ = nullptr;
};

TEST_F(XvidStandins, Yuy2SequenceRoundTripWithKeyFramesWhereAsked) {
  void* encoder = CreateEncoder(0, 0);
  void* decoder = CreateDecoder(kWidth, kHeight, 0, 0);
  ASSERT_TRUE(encoder && decoder);
  std::vector<uint8_t> coded, picture(size_t(kWidth) * kHeight * 2);
  for (int i = 0; i < 10; ++i) {
    const std::vector<uint8_t> source = outside_test::MakeYuy2Frame(kWidth, kHeight, i);
    bool key = false;
    const bool ask_key = i == 0 || i == 5;
    ASSERT_GT(Encode(encoder, source, ask_key, coded, key), 0) << i;
    // Only the requested frames, 0 and 5, must be key frames; the encoder may choose another one
    // without failing the test.
    if (ask_key) {
      EXPECT_TRUE(key) << i;
    }
    int ratio = -1;
    ASSERT_EQ(Decode(decoder, coded, picture, &ratio), 0) << i;
    // The decoder writes 100 only after delivering a picture; the starting -1 shows that the value
    // really was replaced.
    EXPECT_EQ(ratio, 100);
    EXPECT_GT(outside_test::Psnr(picture, source), 32.0) << i;
  }
  EXPECT_EQ(encore_(encoder, XVID_ENC_DESTROY, nullptr, nullptr), 0);
  EXPECT_EQ(decore_(decoder, XVID_DEC_DESTROY, nullptr, nullptr), 0);
}

TEST_F(XvidStandins, KeyedStreamOpensOnlyWithTheRightKey) {
  struct Case {
    int key1;
    int key2;
    int status;
    bool picture;
  };
  // The second case differs from the right key only in the last bit of its first word, and the
  // last gives no key at all, which has its own status.
  const Case cases[] = {{0x2468ace, 0x13579b, XVID_KEYED_UNLOCKED, true},
                        {0x2468acf, 0x13579b, XVID_KEYED_LOCKED, false},
                        {0, 0x13579b, XVID_KEYED_LOCKED, false},  // a key, but not this one
                        {0, 0, XVID_KEYED_LOCKED2, false}};
  void* encoder = CreateEncoder(0x2468ace, 0x13579b);
  const std::vector<uint8_t> source = outside_test::MakeYuy2Frame(kWidth, kHeight, 0);
  std::vector<uint8_t> coded;
  bool key = false;
  ASSERT_GT(Encode(encoder, source, true, coded, key), 0);
  for (const Case& c : cases) {
    // The key is fixed when a decoder is created, so each case needs a new one.
    void* decoder = CreateDecoder(kWidth, kHeight, c.key1, c.key2);
    // The fill pattern reveals any write to the buffer when the frame stays locked.
    std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2, 0x5A);
    EXPECT_EQ(Decode(decoder, coded, picture), c.status) << c.key1;
    if (c.picture) {
      EXPECT_GT(outside_test::Psnr(picture, source), 32.0);
    } else {
      EXPECT_EQ(picture, std::vector<uint8_t>(picture.size(), 0x5A)) << "no picture for a locked frame";
    }
    decore_(decoder, XVID_DEC_DESTROY, nullptr, nullptr);
  }
  encore_(encoder, XVID_ENC_DESTROY, nullptr, nullptr);
}

TEST_F(XvidStandins, OversizedTruncatedAndRandomFramesGiveErrors) {
  void* encoder = CreateEncoder(0, 0);
  std::vector<uint8_t> coded;
  bool key = false;
  ASSERT_GT(Encode(encoder, outside_test::MakeYuy2Frame(kWidth, kHeight, 0), true, coded, key), 0);
  // A decoder made for a smaller picture refuses the frame and writes nothing.
  void* small = CreateDecoder(176, 144, 0, 0);
  std::vector<uint8_t> guard(size_t(kWidth) * kHeight * 2, 0x33);
  // The 704-byte stride exceeds the 352 bytes a 176-pixel row needs, so the stride check passes
  // and the refusal comes from the size of the coded picture.
  EXPECT_EQ(Decode(small, coded, guard), XVID_ERR_FORMAT);
  EXPECT_EQ(guard, std::vector<uint8_t>(guard.size(), 0x33));
  void* decoder = CreateDecoder(kWidth, kHeight, 0, 0);
  std::mt19937 random(11);
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);
  for (int round = 0; round < 20; ++round) {
    // Round 0 keeps 1 byte and round 3 asks for 1 + 159 = 160; the modulo keeps the length between
    // 1 and the whole frame. Odd rounds then replace the bytes with random ones, and the fixed
    // seed repeats the same data on every run.
    std::vector<uint8_t> data(coded.begin(), coded.begin() + 1 + (round * 53) % coded.size());
    if (round % 2) {
      for (auto& b : data) {
        b = uint8_t(random());
      }
    }
    const int status = Decode(decoder, data, picture);
    // A cut frame may still decode, so 0 and negative codes both pass; a positive status does not.
    EXPECT_TRUE(status == 0 || status < 0) << status;
  }
  std::vector<uint8_t> empty;
  EXPECT_EQ(Decode(decoder, empty, picture), XVID_ERR_FAIL);
  EXPECT_EQ(decore_(nullptr, XVID_DEC_DECODE, nullptr, nullptr), XVID_ERR_FAIL);
  xvid_dec_create_t old{};
  old.version = 0x00090000;
  old.width = kWidth;
  old.height = kHeight;
  // The upper 16 bits of 0x00090000 are 9, while the interface accepts only 1 there.
  EXPECT_EQ(decore_(nullptr, XVID_DEC_CREATE, &old, nullptr), XVID_ERR_VERSION);
  for (void* d : {small, decoder}) {
    decore_(d, XVID_DEC_DESTROY, nullptr, nullptr);
  }
  encore_(encoder, XVID_ENC_DESTROY, nullptr, nullptr);
}

}  // namespace
