// The player, the request and reply queues and the plug-in's worker driven
// from several threads at once: buttons, slider drags, segment presses and
// opens on "user-interface" threads while the player plays, then the stop
// sequence. Built with ThreadSanitizer (together with the player's and the
// queues' own tests), so an unguarded access shows as a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/request_reply_queues.h"
#include "enhancer/testing/fake_codecs.h"
#include "enhancer/testing/stream_files.h"
#include "imgproc/plugin_worker.h"

namespace enhancer {
namespace {

// The counters are atomic because callbacks can come from several threads.
struct Quiet : PlayerHost, ReplyHandler {
  void OnTimeLabel(const storage::FrameInfo&, const std::string&, bool, int) override { ++labels; }
  void OnPlayButtonReleased(bool) override {}
  void OnThumbnail(const PluginResult&) override {}
  void OnOriginalThumbnail(const PluginResult&) override {}
  void OnProcessedFrame(const PluginResult&) override { ++frames; }
  std::atomic<int> labels{0}, frames{0};
};

// Breaks the circle between queues and worker: the queues need a target when they are built, but
// the worker needs the queues for its callback. The pointer is filled in once the worker runs, and
// until then Deliver reports false.
struct WorkerTarget : RequestTarget {
  std::atomic<imgproc::CPluginWorker*> worker{nullptr};
  bool Deliver(const imgproc::PluginRequest& r) override {
    // One load into a local, so the null test and the call use the same value even if the pointer
    // is cleared in between.
    imgproc::CPluginWorker* w = worker;
    if (!w) return false;
    w->QueueRequest(r);
    return true;
  }
};

TEST(PipelineThreadsTest, CommandsFromManyThreadsWhilePlayingThenStop) {
  const base::testing::ScratchDir dir;
  testing::StreamLayout layout;
  layout.fourcc = kFourCcXvid;
  layout.width = 64;
  layout.height = 48;
  layout.groups = 6;
  layout.groupLength = 8;
  layout.frameMs = 40;
  layout.payload = [](int index, bool key) { return testing::MakeFakeFrame(key ? 'K' : 'P', uint32_t(index)); };
  const std::string pathA = dir.Path("a.dvr"), pathB = dir.Path("b.dvr");
  testing::WriteStreamFile(pathA, layout);
  // The second file has 24 frames against 48, so opening it during play also changes the length
  // under the player.
  layout.groups = 3;
  testing::WriteStreamFile(pathB, layout);

  testing::FakeDispatcher dispatcher;
  CDecodeDllChannels channels(testing::MakeFakeDecodeDllLoader());
  CodecBridge bridge(&dispatcher, nullptr, &channels);
  bridge.InitCodecs();
  StdFrameGate gate;
  WorkerTarget target;
  Quiet quiet;
  RequestReplyQueues queues(
      &gate, &target, &quiet, [&] { return bridge.LockState(); }, QueueTiming{1, 1});
  imgproc::CPluginWorker worker(
      [&](uint32_t code, const uint8_t* px, const imgproc::BitmapInfoHeader* h) { queues.OnNotification(code, px, h); },
      nullptr);
  worker.Start();
  target.worker = &worker;
  EnhancerPlayer player(&bridge, &queues, &quiet, PlayerTiming{1, 5, 1000});
  queues.Start();
  player.Start();
  ASSERT_TRUE(player.OpenFile(pathA).shown);

  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int t = 0; t < 3; ++t) {
    users.emplace_back([&, t] {
      // Fixed seeds repeat each thread's choice of actions from run to run; how the threads
      // interleave still varies.
      std::mt19937 rng(uint32_t(t + 1));
      while (!stop) {
        // Values 0 to 5 take one ninth of the draws each, and 6 to 8 fall to the default, so a
        // third of the actions are player commands.
        switch (rng() % 9) {
          case 0:
            player.OnHScroll(kSbThumbTrack, int(rng() % 2000));
            break;
          case 1:
            player.OnHScroll(kSbEndScroll, int(rng() % 2000));
            break;
          case 2:
            player.OnSegment(500);
            break;
          case 3:
            // Just the first thread opens files, so two opens do not overlap; the other threads
            // skip this turn.
            if (t == 0) player.OpenFile(rng() % 2 ? pathA : pathB);
            break;
          case 4:
            queues.PostOriginal(imgproc::kWantThumbnail);
            break;
          case 5:
            bridge.SetKeyWords(int32_t(rng() % 2), 0);
            break;
          default:
            player.Command(kCmdFirst + int(rng() % 7));
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300 + rng() % 700));
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  stop = true;
  for (auto& u : users) u.join();
  // Low limits that show the pipeline was really moving; a stalled one would leave little for the
  // threads to collide over.
  EXPECT_GT(quiet.labels.load(), 10);
  EXPECT_GT(quiet.frames.load(), 10);

  // The stop sequence: player, request thread, plug-in, reply thread.
  player.RequestQuit();
  player.Join();
  queues.StopRequests();
  // Clearing the pointer does not wait for a Deliver already under way, so the request thread has
  // to be stopped first. The reply side stops after the worker, whose callback can still hand in
  // results until Stop returns.
  target.worker = nullptr;
  EXPECT_TRUE(worker.Stop());
  queues.StopReplies();
  bridge.ExitCodecs();
  EXPECT_FALSE(player.IsAlive());
  EXPECT_FALSE(queues.RequestThreadAlive());
  EXPECT_FALSE(queues.ReplyThreadAlive());
}

}  // namespace
}  // namespace enhancer
