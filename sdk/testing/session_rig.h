// A fake recorder and a session wired to it over loopback TCP, with short
// time limits and fake decoders, and a collector of everything the session
// hands to its callbacks.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/recorder_session.h"
#include "sdk/testing/fake_codecs.h"
#include "sdk/testing/fake_recorder.h"

namespace sdk::testing {

struct DeliveredFrame {
  int channel = 0;
  int width = 0;
  int height = 0;
  uint32_t lockState = 0;
  uint32_t extra32 = 0;
  uint16_t extra16 = 0;
  int length = 0;
  std::vector<uint8_t> picture;  // width x height x 2 bytes
};

struct DeliveredAudio {
  uint32_t fourcc = 0;
  std::vector<uint8_t> data;
};

class Collector {
 public:
  static void OnVideo(void* user, DecodedVideoFrame* frame);
  static void OnAudio(void* user, DecodedAudioFrame* frame);
  static void OnMessage(void* user, int code);

  std::vector<DeliveredFrame> Frames() const;
  std::vector<DeliveredAudio> Audio() const;
  std::vector<int> Messages() const;
  bool WaitFor(const std::function<bool(const Collector&)>& condition, int ms) const;
  size_t FrameCount() const;
  // Runs inside the video callback (after the frame is recorded).
  std::function<void(const DecodedVideoFrame&)> onVideo;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<DeliveredFrame> frames_;
  std::vector<DeliveredAudio> audio_;
  std::vector<int> messages_;
};

// Recorder options with n cameras, all available.
FakeRecorderOptions Cameras(int n);

// Short limits so that faults show in milliseconds.
SessionTimeouts FastTimeouts();

// A frame of channel ch with a payload unique to (ch, index): "c<ch>f<index>"
// padded to `size` bytes.
FakeFrame MakeFakeFrame(int channel, int index, uint32_t fourcc, int width, int height, bool key, size_t size = 64);
// count frames of a channel, a key frame every keyEvery (the first is one).
std::vector<FakeFrame> MakeFakeStream(int channel, int count, uint32_t fourcc, int width, int height, int keyEvery);

class SessionRig {
 public:
  // With the fake decoders, or with the codec libraries and 'INT$' library given.
  explicit SessionRig(FakeRecorderOptions options, int slot = 0, SessionTimeouts timeouts = FastTimeouts(),
                      const CodecLibraries* codecs = nullptr, IntDecoderEntries intDecoder = FakeIntDecoder());
  ~SessionRig();

  bool Start(std::string& error);
  // Connect and log in (push or pull) as the recorder's own user.
  bool ConnectAndLogin(bool push);

  FakeRecorder& Recorder() { return *recorder_; }
  CRecorderSession& Session() { return *session_; }
  Collector& Collected() { return collector_; }
  FakeDispatcher& Dispatcher() { return dispatcher_; }
  CDecodeSlotTable& IntSlots() { return intSlots_; }
  const FakeRecorderOptions& Options() const { return options_; }

 private:
  FakeRecorderOptions options_;
  std::unique_ptr<FakeRecorder> recorder_;
  DirectConnector connector_;
  FakeDispatcher dispatcher_;
  CodecLibraries codecs_;
  CDecodeSlotTable intSlots_;
  Collector collector_;
  std::unique_ptr<CRecorderSession> session_;
};

}  // namespace sdk::testing
