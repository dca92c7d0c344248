// The 'INT$' decoder channels over a recording fake of "decode.dll": when
// channels are opened, reopened and released, what reaches the library, and
// a missing library or function failing cleanly with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enhancer/decode_dll_channels.h"

namespace enhancer {
namespace {

// One log shared by the loader and the three library functions, so a test can check the order of
// calls across both. The entry points are plain function pointers without a context argument,
// hence the globals.
std::vector<std::string> g_calls;
int g_decodeResult = 0;

int OUTSIDE_CALL FakeInit(int mode, int w, int h, int channel) {
  g_calls.push_back("Init " + std::to_string(mode) + " " + std::to_string(w) + "x" + std::to_string(h) + " " +
                    std::to_string(channel));
  return 0;
}
// The call is logged before the result is chosen, so a failing decode still leaves an entry. The
// write to out needs a real buffer: a null let through would crash here.
int OUTSIDE_CALL FakeDecode(const void*, void* out, int size, int channel) {
  g_calls.push_back("Decode " + std::to_string(size) + " " + std::to_string(channel));
  static_cast<unsigned char*>(out)[0] = 0x80;
  return g_decodeResult;
}
int OUTSIDE_CALL FakeRelease(int channel) {
  g_calls.push_back("Release " + std::to_string(channel));
  return 0;
}

// With a reason in missing, Load fails and leaves the entry points untouched. Otherwise it
// succeeds even when one of them is null, which leaves finding the gap to the class under test.
class FakeLoader : public DecodeDllLoader {
 public:
  explicit FakeLoader(DecodeDllEntryPoints functions, const char* missing = nullptr)
      : functions_(functions), missing_(missing) {}
  bool Load(DecodeDllEntryPoints* out, std::string* reason) override {
    g_calls.push_back("Load");
    if (missing_) {
      *reason = missing_;
      return false;
    }
    *out = functions_;
    return true;
  }
  void Free() override { g_calls.push_back("Free"); }

 private:
  DecodeDllEntryPoints functions_;
  const char* missing_;
};

DecodeDllEntryPoints AllThree() { return {FakeInit, FakeDecode, FakeRelease}; }

class DecodeDllChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive a test, so entries of the one before would upset the exact comparisons.
    g_calls.clear();
    g_decodeResult = 0;
  }
  unsigned char frame_[64] = {};
  // 720 x 480 x 2 = 691,200 bytes, sized for the largest picture decoded here.
  std::vector<unsigned char> picture_ = std::vector<unsigned char>(720 * 480 * 2);
};

TEST_F(DecodeDllChannels, OpensOnFirstFrameAndReopensOnSizeChange) {
  {
    CDecodeDllChannels channels(std::make_unique<FakeLoader>(AllThree()));
    ASSERT_TRUE(channels.IsLoaded());
    channels.SetMode(1);
    EXPECT_EQ(channels.Decode(0, frame_, picture_.data(), 352, 240, 40), 0);
    EXPECT_EQ(channels.Decode(0, frame_, picture_.data(), 352, 240, 41), 0);
    EXPECT_EQ(channels.Decode(0, frame_, picture_.data(), 720, 480, 42), 0);
    EXPECT_EQ(channels.Decode(1, frame_, picture_.data(), 352, 240, 43), 0);  // the stabiliser's analysis channel
    EXPECT_TRUE(channels.IsChannelOpen(1));
  }
  // Frame 41 has the size of frame 40 and needs no second Init. Frame 42 changes it, so channel 0
  // is released before it is opened again. Both open channels are released before Free, while the
  // library is still loaded.
  const std::vector<std::string> want = {
      "Load",        "Init 1 352x240 0", "Decode 40 0", "Decode 41 0", "Release 0", "Init 1 720x480 0",
      "Decode 42 0", "Init 1 352x240 1", "Decode 43 1", "Release 0",   "Release 1", "Free",
  };
  EXPECT_EQ(g_calls, want);
}

TEST_F(DecodeDllChannels, NeverUsedMeansLoadAndFreeOnly) {
  { CDecodeDllChannels channels(std::make_unique<FakeLoader>(AllThree())); }
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Load", "Free"}));
}

TEST_F(DecodeDllChannels, DecodeFailuresReachTheCaller) {
  CDecodeDllChannels channels(std::make_unique<FakeLoader>(AllThree()));
  // FakeInit still returns 0, so the channel opens and the error can only come from the decode
  // call.
  g_decodeResult = DECODE_DLL_ERR_DECODE;
  EXPECT_EQ(channels.Decode(0, frame_, picture_.data(), 352, 240, 40), DECODE_DLL_ERR_DECODE);
  struct Case {
    int channel;
    const void* data;
    void* out;
    int w, h, size;
  } bad[] = {
      {17, frame_, picture_.data(), 352, 240, 40}, {-1, frame_, picture_.data(), 352, 240, 40},
      {0, nullptr, picture_.data(), 352, 240, 40}, {0, frame_, nullptr, 352, 240, 40},
      {0, frame_, picture_.data(), 0, 240, 40},    {0, frame_, picture_.data(), 352, 240, 0},
  };
  // Taken after the first decode, which has already logged Load, Init and Decode. Each bad case
  // spoils one argument of that valid call.
  const size_t callsBefore = g_calls.size();
  for (const Case& c : bad) EXPECT_EQ(channels.Decode(c.channel, c.data, c.out, c.w, c.h, c.size), kDecodeBadArguments);
  EXPECT_EQ(g_calls.size(), callsBefore);  // nothing reached the library
}

TEST_F(DecodeDllChannels, MissingLibraryOrFunctionFailsCleanly) {
  struct Case {
    DecodeDllEntryPoints functions;
    const char* loaderReason;
    // A failed Load has nothing to free; a library that loaded but lacks a function must be freed
    // again, once.
    std::vector<std::string> calls;
  } cases[] = {
      {{}, "C:\\Lantrive\\decode.dll could not be loaded", {"Load"}},
      {{FakeInit, nullptr, FakeRelease}, nullptr, {"Load", "Free"}},  // a library without Decode
  };
  for (const Case& c : cases) {
    g_calls.clear();
    {
      CDecodeDllChannels channels(std::make_unique<FakeLoader>(c.functions, c.loaderReason));
      EXPECT_FALSE(channels.IsLoaded());
      EXPECT_FALSE(channels.LoadError().empty());
      if (c.loaderReason) EXPECT_EQ(channels.LoadError(), c.loaderReason);
      EXPECT_EQ(channels.Decode(0, frame_, picture_.data(), 352, 240, 40), kDecodeUnavailable);
      // Must do nothing here: in the second case FakeRelease exists, so a call to it would show up
      // in the log.
      channels.ReleaseChannel(0);
    }
    EXPECT_EQ(g_calls, c.calls);  // no call through a missing function
  }
}

}  // namespace
}  // namespace enhancer
