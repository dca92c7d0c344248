/*
 * Checks CodecDispatcher against fake codecs in place of real libraries. The fixture gives each of
 * its tests an initialised dispatcher with two codecs, First and Second; the tests outside it
 * build a dispatcher of their own to cover the states with no codecs and before Init. The codecs
 * append what happens to them to one shared log, which the tests read to prove the order of
 * creation, destruction and unloading, while return codes prove which calls are refused.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "codec/dispatcher/codec_dispatcher.h"
#include "codec/dispatcher/tests/fake_codec.h"

namespace orv::test {
namespace {

constexpr uint32_t kAAAA = ORV_FOURCC('A', 'A', 'A', 'A');
constexpr uint32_t kBBBB = ORV_FOURCC('B', 'B', 'B', 'B');

// Needs user to point to an int, which counts the calls. It returns 1 so that the walk would go
// on.
int ORV_CALLBACK CountCall(const char*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

struct Walk {
  std::vector<std::string> names;
  // Number of names after which RecordName ends the walk.
  int stopAfter;
};

int ORV_CALLBACK RecordName(const char* name, void* user) {
  auto* w = static_cast<Walk*>(user);
  w->names.push_back(name);
  // The comparison is the callback's answer: with stopAfter 1 the first name gives 1 < 1, which is
  // 0 and stops the walk; with 100, two names never reach the limit.
  return static_cast<int>(w->names.size()) < w->stopAfter;
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader.libraries = 3;
    // Makes a new pair whenever it is called and points first and second at it. After Close and
    // another Init, a copy of an older pointer must not be used. The fixture itself deletes
    // neither codec.
    loader.make = [this] {
      first = new FakeCodec("First", kAAAA, &log);
      second = new FakeCodec("Second", kBBBB, &log);
      return std::vector<CCodecBase*>{first, second};
    };
    ASSERT_EQ(dispatcher.Init(loader), ORV_OK);
  }

  // Declared before the dispatcher because members are destroyed in reverse order: the codecs hold
  // a pointer to log, which therefore has to be there until the dispatcher is gone.
  std::vector<std::string> log;
  FakeCodecLoader loader;
  CodecDispatcher dispatcher;
  FakeCodec* first = nullptr;
  FakeCodec* second = nullptr;
};

// The load counter tells the two cases apart: a repeated Init returns 0 with loads still at 1,
// whereas Init after Close brings it to 2. The codec count stays 2, so neither path registers a
// codec twice.
TEST_F(DispatcherTest, SecondInitChangesNothingAndCloseThenInitLoadsAgain) {
  EXPECT_EQ(dispatcher.Init(loader), ORV_OK);
  EXPECT_EQ(loader.loads, 1);
  EXPECT_EQ(dispatcher.EnumCodec(nullptr, nullptr), 2);
  EXPECT_EQ(dispatcher.Close(), ORV_OK);
  EXPECT_EQ(log.back(), "Second: unload");
  EXPECT_EQ(dispatcher.Init(loader), ORV_OK);
  EXPECT_EQ(loader.loads, 2);
  EXPECT_EQ(dispatcher.EnumCodec(nullptr, nullptr), 2);
}

// Result 21 still leaves the dispatcher initialised, with an empty registry. Later calls then give
// their ordinary refusals: no codec for the FourCC, and 6 for the NULL handle.
TEST(DispatcherNoLibraries, InitReturns21AndAcquireFailsCleanly) {
  FakeCodecLoader none;
  CodecDispatcher dispatcher;
  EXPECT_EQ(dispatcher.Init(none), ORV_ERR_NOCODEC);
  EXPECT_TRUE(dispatcher.Initialised());
  EXPECT_EQ(dispatcher.EnumCodec(nullptr, nullptr), 0);
  EXPECT_EQ(dispatcher.AcquireByFourCC(ORV_FOURCC('X', 'V', 'I', 'D'), 2), nullptr);
  EXPECT_EQ(dispatcher.DecodeFrame(nullptr, nullptr, nullptr, nullptr, nullptr), ORV_ERR_HANDLE);
}

TEST(DispatcherUninitialised, CallsAreRefused) {
  CodecDispatcher dispatcher;
  EXPECT_EQ(dispatcher.Close(), ORV_OK);
  int calls = 0;
  EXPECT_EQ(dispatcher.EnumCodec(CountCall, &calls), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(dispatcher.AcquireByFourCC(kAAAA, 1), nullptr);
  EXPECT_EQ(dispatcher.AcquireByName("First", 1), nullptr);
  // This handle is the address of an int, so it has to be refused without reading a CodecHandle
  // through it.
  EXPECT_EQ(dispatcher.Release(reinterpret_cast<CodecHandle*>(&calls)), ORV_ERR_HANDLE);
}

TEST_F(DispatcherTest, EnumerationFollowsRegistryOrderAndStopsAtFalse) {
  Walk walk{{}, 100};
  EXPECT_EQ(dispatcher.EnumCodec(RecordName, &walk), 2);
  EXPECT_EQ(walk.names, (std::vector<std::string>{"First", "Second"}));
  walk = {{}, 1};
  // The result is the number of registered codecs, not of callbacks made: it is 2 even though the
  // walk stops after one name.
  EXPECT_EQ(dispatcher.EnumCodec(RecordName, &walk), 2);
  EXPECT_EQ(walk.names.size(), 1u);
}

// Each row pairs a call with the name of the codec it must find, or nullptr for a refusal. The
// rows cover the modes on both sides of 1 and 2, an unregistered FourCC, a name that differs only
// in case and a NULL name.
TEST_F(DispatcherTest, AcquireFindsByFourCCOrExactNameInValidModesOnly) {
  std::vector<std::pair<std::function<CodecHandle*()>, const char*>> cases = {
      {[&] { return dispatcher.AcquireByFourCC(kBBBB, 1); }, "Second"},
      {[&] { return dispatcher.AcquireByFourCC(kAAAA, 2); }, "First"},
      {[&] { return dispatcher.AcquireByFourCC(kAAAA, 0); }, nullptr},
      {[&] { return dispatcher.AcquireByFourCC(kAAAA, 3); }, nullptr},
      {[&] { return dispatcher.AcquireByFourCC(ORV_FOURCC('M', 'P', '4', '2'), 2); }, nullptr},
      {[&] { return dispatcher.AcquireByName("Second", 2); }, "Second"},
      {[&] { return dispatcher.AcquireByName("second", 2); }, nullptr},
      {[&] { return dispatcher.AcquireByName(nullptr, 2); }, nullptr},
  };
  for (auto& [acquire, expected] : cases) {
    CodecHandle* handle = acquire();
    if (expected == nullptr) {
      EXPECT_EQ(handle, nullptr);
      continue;
    }
    ASSERT_NE(handle, nullptr);
    CodecParams params{};
    params.size = 56;
    EXPECT_EQ(dispatcher.GetParam(handle, &params), ORV_OK);
    // The handle is compared through the name GetParam writes, which shows which codec it belongs
    // to.
    EXPECT_STREQ(params.name, expected);
    EXPECT_EQ(dispatcher.Release(handle), ORV_OK);
  }
}

TEST_F(DispatcherTest, FailedInstanceCreationFreesWhatWasMade) {
  first->failCreate = true;
  EXPECT_EQ(dispatcher.AcquireByFourCC(kAAAA, 1), nullptr);
  // A failed create must still be followed by a destroy, as the caller gets NULL and has nothing
  // to release.
  EXPECT_EQ(log, (std::vector<std::string>{"First: create 1", "First: destroy"}));
}

TEST_F(DispatcherTest, ParameterBlockChecksComeAfterTheHandleCheck) {
  CodecHandle* handle = dispatcher.AcquireByFourCC(kAAAA, 2);
  CodecParams params{};
  params.size = 56;
  // Both arguments are bad here, so the result 6 instead of 7 proves that the handle is checked
  // first.
  EXPECT_EQ(dispatcher.GetParam(nullptr, nullptr), ORV_ERR_HANDLE);
  EXPECT_EQ(dispatcher.GetParam(handle, nullptr), ORV_ERR_PARAM);
  EXPECT_EQ(dispatcher.SetParam(handle, nullptr), ORV_ERR_PARAM);
  params.size = 55;
  EXPECT_EQ(dispatcher.GetParam(handle, &params), ORV_ERR_PARAM);
  EXPECT_EQ(dispatcher.SetParam(handle, &params), ORV_ERR_PARAM);
  params.size = 56;
  EXPECT_EQ(dispatcher.SetParam(handle, &params), 42);  // the codec's result is passed on
  dispatcher.Release(handle);
}

TEST_F(DispatcherTest, PixelFormatsAreBoundedByMax) {
  CodecHandle* handle = dispatcher.AcquireByFourCC(kAAAA, 2);
  uint32_t list[8] = {};
  EXPECT_EQ(dispatcher.GetPixelFormats(handle, list, 8), 3);
  EXPECT_EQ(list[2], 3u);
  // Marks the second entry, so that the call with max 1 shows it wrote nothing past the first.
  list[1] = 99;
  EXPECT_EQ(dispatcher.GetPixelFormats(handle, list, 1), 1);
  EXPECT_EQ(list[1], 99u);
  EXPECT_EQ(dispatcher.GetFourCC(handle), kAAAA);
  dispatcher.Release(handle);
}

// A released or closed handle, or one never handed out, is refused by every
// call: 6 for the calls that return a code, 0 for the format and FourCC calls
// (whose NULL-handle answer could otherwise be mistaken for a real one).
TEST_F(DispatcherTest, StaleAndForeignHandlesAreRefusedByEveryCall) {
  CodecHandle* released = dispatcher.AcquireByFourCC(kAAAA, 1);
  ASSERT_NE(released, nullptr);
  EXPECT_EQ(dispatcher.Release(released), ORV_OK);
  EXPECT_EQ(dispatcher.Release(released), ORV_ERR_HANDLE);

  // This handle is never released; Close alone has to end it. The Init that follows makes codecs
  // available again, so a refusal below cannot come from an empty registry.
  CodecHandle* closed = dispatcher.AcquireByFourCC(kBBBB, 2);
  dispatcher.Close();
  ASSERT_EQ(dispatcher.Init(loader), ORV_OK);
  // Filled with a real codec pointer but never handed out by the dispatcher: plausible contents
  // must not make a handle valid.
  CodecHandle forged{first, nullptr, 1};

  for (CodecHandle* handle : {static_cast<CodecHandle*>(nullptr), released, closed, &forged}) {
    CodecParams params{};
    params.size = 56;
    int len = 0, key = 0;
    uint32_t list[4] = {};
    EXPECT_EQ(dispatcher.GetParam(handle, &params), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.SetParam(handle, &params), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.EncodeStart(handle), ORV_ERR_HANDLE);
    // The NULL buffers are no concern, since the handle has to be refused before they matter.
    EXPECT_EQ(dispatcher.EncodeFrame(handle, nullptr, nullptr, &len, &key), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.EncodeFrameEx(handle, nullptr, nullptr, 0, &len, &key), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.EncodeEnd(handle), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.DecodeStart(handle), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.DecodeFrame(handle, nullptr, nullptr, &len, &key), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.DecodeEnd(handle), ORV_ERR_HANDLE);
    EXPECT_EQ(dispatcher.GetPixelFormats(handle, list, 4), 0);
    EXPECT_EQ(dispatcher.GetFourCC(handle), 0u);
    EXPECT_EQ(dispatcher.Release(handle), ORV_ERR_HANDLE);
  }
}

TEST_F(DispatcherTest, CloseDestroysInstancesStillAcquired) {
  dispatcher.AcquireByFourCC(kAAAA, 1);
  dispatcher.AcquireByFourCC(kAAAA, 2);
  dispatcher.AcquireByFourCC(kBBBB, 2);
  EXPECT_EQ(first->live, 2);
  // Drops the create entries, so the comparison below sees only what Close does.
  log.clear();
  dispatcher.Close();
  // Every instance goes before the first codec is unloaded, because an instance still needs its
  // codec to be destroyed.
  EXPECT_EQ(log, (std::vector<std::string>{"First: destroy", "First: destroy", "Second: destroy", "First: unload",
                                           "Second: unload"}));
}

// Frames on some handles while other threads acquire and release their own:
// every call either runs on a live handle or is refused, never on freed memory.
TEST_F(DispatcherTest, ConcurrentFramesAcquiresAndReleases) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Odd threads use First and even ones Second, so two threads compete for each codec while
        // all four share the dispatcher.
        CodecHandle* handle = dispatcher.AcquireByFourCC(t % 2 ? kAAAA : kBBBB, 2);
        int len = 4;
        EXPECT_EQ(dispatcher.DecodeFrame(handle, nullptr, nullptr, &len, nullptr), ORV_STREAM_UNLOCKED);
        EXPECT_EQ(dispatcher.Release(handle), ORV_OK);
        // The address may already belong to another thread's new handle.
        int late = dispatcher.DecodeFrame(handle, nullptr, nullptr, &len, nullptr);
        // 6 means the address is still dead; 23 means another thread's new handle now has it and
        // the frame ran on that one.
        EXPECT_TRUE(late == ORV_ERR_HANDLE || late == ORV_STREAM_UNLOCKED);
      }
    });
  }
  // All threads must have ended before the live counts are read; the sum 0 then shows that each
  // instance made was destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(first->live + second->live, 0);
}

}  // namespace
}  // namespace orv::test
