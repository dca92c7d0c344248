/*
 * Connects a real recorder session to a fake recorder on the loopback address and collects what
 * the session delivers. The rig's constructor builds the parts and registers the collector's
 * callbacks; Start then has to open the recorder before ConnectAndLogin can reach it. Callbacks
 * append under the collector's lock and wake waiters, while tests read copies. The remaining
 * helpers make options, timeouts and frames with predictable contents.
 */
#include "sdk/testing/session_rig.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace sdk::testing {

// The picture is copied before the lock is taken, so readers wait only for the push_back.
void Collector::OnVideo(void* user, DecodedVideoFrame* frame) {
  Collector& self = *static_cast<Collector*>(user);
  DeliveredFrame copy;
  copy.channel = frame->channel;
  copy.width = frame->width;
  copy.height = frame->height;
  copy.lockState = frame->lockState;
  copy.extra32 = frame->extra32;
  copy.extra16 = frame->extra16;
  copy.length = frame->length;
  copy.picture.assign(frame->picture, frame->picture + size_t(frame->width) * frame->height * 2);
  {
    std::lock_guard<std::mutex> guard(self.lock_);
    self.frames_.push_back(std::move(copy));
  }
  self.changed_.notify_all();
  // Runs after the lock is released, so the hook may itself call Frames or FrameCount without a
  // deadlock.
  if (self.onVideo) self.onVideo(*frame);
}

void Collector::OnAudio(void* user, DecodedAudioFrame* frame) {
  Collector& self = *static_cast<Collector*>(user);
  {
    std::lock_guard<std::mutex> guard(self.lock_);
    self.audio_.push_back({frame->fourcc, std::vector<uint8_t>(frame->samples, frame->samples + frame->length)});
  }
  self.changed_.notify_all();
}

void Collector::OnMessage(void* user, int code) {
  Collector& self = *static_cast<Collector*>(user);
  {
    std::lock_guard<std::mutex> guard(self.lock_);
    self.messages_.push_back(code);
  }
  self.changed_.notify_all();
}

// Copies every picture collected so far; FrameCount is the cheaper choice for a condition that is
// polled.
std::vector<DeliveredFrame> Collector::Frames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_;
}

size_t Collector::FrameCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return frames_.size();
}

std::vector<DeliveredAudio> Collector::Audio() const {
  std::lock_guard<std::mutex> guard(lock_);
  return audio_;
}

std::vector<int> Collector::Messages() const {
  std::lock_guard<std::mutex> guard(lock_);
  return messages_;
}

// The condition is called without the lock, because the getters it uses take that lock themselves.
// A notification can thus fall between check and wait, so each wait ends after 5 ms and checks
// again. The condition is tested at least once, even with ms 0.
bool Collector::WaitFor(const std::function<bool(const Collector&)>& condition, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!condition(*this)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(5));
  }
  return true;
}

FakeRecorderOptions Cameras(int n) {
  FakeRecorderOptions options;
  options.channelCount = n;
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("CAM" + std::to_string(i + 1));
  // Sets one bit per camera, 0xF for 4. Shifting a 32-bit value by 32 is undefined, hence the
  // separate case.
  options.config = MakeConfig(names, n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1);
  return options;
}

SessionTimeouts FastTimeouts() {
  SessionTimeouts t;
  t.connectMs = 2000;
  t.dataWaitMs = 1000;
  t.replyWaitMs = 1000;
  t.stopGraceMs = 300;
  t.qualityWaitMs = 1000;
  t.pullMayRunWaitMs = 1000;
  t.pullListEmptyMs = 20;
  t.pullRestMs = 1;
  return t;
}

FakeFrame MakeFakeFrame(int channel, int index, uint32_t fourcc, int width, int height, bool key, size_t size) {
  FakeFrame frame;
  frame.info.channel = uint32_t(channel);
  frame.info.sequence = uint32_t(index + 1);
  frame.info.frameType = key ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
  frame.info.width = uint16_t(width);
  frame.info.height = uint16_t(height);
  frame.info.frameRate = 25;
  frame.info.codecTag = fourcc;
  frame.info.extra16 = uint16_t(index);
  // Ticks are 100 ns, so 400,000 of them put frames 40 ms apart, matching the frame rate of 25.
  frame.info.time = storage::FileTime::FromTicks(132000000000000000ull + uint64_t(index) * 400000);
  char name[32];
  // Channel 3, index 12 gives "c03f0012", so a payload tells which frame it belongs to.
  std::snprintf(name, sizeof name, "c%02df%04d", channel, index);
  frame.payload.assign(name, name + std::strlen(name));
  // Fills up to size with bytes that follow from position, channel and index: byte 8 of channel 1,
  // index 2 is 104 + 31 + 2 = 137. A size below the name's length leaves the name whole.
  for (size_t i = frame.payload.size(); i < size; ++i) frame.payload.push_back(uint8_t(i * 13 + channel * 31 + index));
  return frame;
}

std::vector<FakeFrame> MakeFakeStream(int channel, int count, uint32_t fourcc, int width, int height, int keyEvery) {
  std::vector<FakeFrame> frames;
  // With keyEvery 5, frames 0, 5 and 10 are key frames. It must not be 0, as it is a divisor.
  for (int i = 0; i < count; ++i) frames.push_back(MakeFakeFrame(channel, i, fourcc, width, height, i % keyEvery == 0));
  return frames;
}

SessionRig::SessionRig(FakeRecorderOptions options, int slot, SessionTimeouts timeouts, const CodecLibraries* codecs,
                       IntDecoderEntries intDecoder)
    : options_(std::move(options)), connector_(SystemNetwork(), timeouts.connectMs), intSlots_(intDecoder) {
  // The recorder gets a copy; options_ stays filled because ConnectAndLogin takes the user and
  // password from it.
  recorder_ = std::make_unique<FakeRecorder>(options_);
  if (codecs != nullptr) {
    codecs_ = *codecs;
  } else {
    codecs_.dispatcher = &dispatcher_;
  }
  // The environment points at members of the rig, so the session must not outlive them.
  SessionEnvironment environment;
  environment.connector = &connector_;
  environment.codecs = &codecs_;
  environment.intSlots = &intSlots_;
  environment.timeouts = timeouts;
  session_ = std::make_unique<CRecorderSession>(environment, slot);
  session_->SetVideoCallback(&Collector::OnVideo, &collector_);
  session_->SetAudioCallback(&Collector::OnAudio, &collector_);
  session_->SetMessageCallback(&Collector::OnMessage, &collector_);
}

SessionRig::~SessionRig() {
  // The session goes first, while the recorder still runs and the collector its callbacks write to
  // still exists.
  session_.reset();
  recorder_->Stop();
}

bool SessionRig::Start(std::string& error) { return recorder_->Start(error); }

bool SessionRig::ConnectAndLogin(bool push) {
  // The login is tried only after a successful connect.
  return session_->Connect("127.0.0.1", recorder_->Port()) == SDR_OK &&
         session_->Login(options_.user, options_.password, push) == SDR_LOGIN_OK;
}

}  // namespace sdk::testing
