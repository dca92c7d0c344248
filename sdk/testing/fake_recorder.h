// A recorder of our own for the tests: listens on 127.0.0.1 (any free port),
// answers the recorder protocol (transactions, logins, push and pull video,
// audio, PTZ, configuration), records every byte it receives, and has fault
// knobs for what a broken or hostile recorder does. Every loop is bounded and
// the recorder stops by itself after its lifetime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/network.h"
#include "sdk/recorder_protocol.h"
#include "storage/frame_info.h"

namespace sdk::testing {

struct FakeFrame {
  storage::FrameInfo info;  // length is set from the payload when sent
  std::vector<uint8_t> payload;
};

struct FakeAudioPacket {
  int64_t codec = kAudioCodecPcm16;
  std::vector<uint8_t> data;
};

// What the recorder does wrong with the packet that carries the fault.
enum class Fault {
  kNone,
  kLengthAboveLimit,   // announces 256,001 bytes (audio: 70,000)
  kLengthBelowHeader,  // announces (and sends) 100 bytes, less than the 132-byte header (audio: 20)
  kNegativeLength,     // announces -5
  kPayloadBeyond,      // the FrameInfo's payload length is larger than the packet
  kLyingHeader,        // announces 1,000 bytes more than it sends
  kCloseMidPacket,     // closes the connection halfway through the packet
  kSilence,            // sends nothing more, keeps the connection open
};

struct FakeRecorderOptions {
  std::string version = "KX7.1";
  int channelCount = 4;         // the GET_NCHANNEL answer
  std::vector<uint8_t> config;  // kConfigSize bytes (MakeConfig); empty: 4 channels "CAM1".."CAM4"
  std::string user = "admin";
  std::string password = "1234";
  uint32_t ptzRights = 0xFFFFFFFF;
  uint32_t channelRights = 0xFFFFFFFF;
  int32_t userRight = 7;
  int32_t accessTime = 99;
  int32_t streamId1 = 11;
  int32_t streamId2 = 22;
  int ptzStatus1 = 3;
  int ptzStatus2 = 4;
  std::string configModel = "QX";
  int configNumber = 7;
  int queryServiceValue = 5;

  std::map<int, std::vector<FakeFrame>> frames;  // per channel, sent in order
  bool loopFrames = true;                        // start a channel's list again at its end
  int pushIntervalMs = 1;                        // pause between pushed packets
  int helloEvery = 0;                            // push: a HELLO before every n-th packet (0: never)
  int maxVideoPackets = 100000;                  // per video connection
  std::vector<FakeAudioPacket> audio;            // sent in a loop after an accepted GET_AUDIO
  int audioIntervalMs = 1;
  int maxAudioPackets = 100000;

  // Fault knobs.
  bool oneByteAtATime = false;  // every reply and packet goes out one byte per send
  Fault videoFault = Fault::kNone;
  int videoFaultAt = 0;  // index of the packet (on each video connection) that carries it
  Fault audioFault = Fault::kNone;
  int audioFaultAt = 0;
  bool silentReplies = false;  // reads every request and never answers

  int lifetimeMs = 60000;  // stops by itself after this
};

// A configuration with the given camera names; channel i is available when
// its bit is set in availableMask.
std::vector<uint8_t> MakeConfig(const std::vector<std::string>& names, uint32_t availableMask);

// A packet as the recorder sends it: the 16-byte text "<word> <n>", the
// FrameInfo and the payload.
std::vector<uint8_t> MakeVideoPacket(const char* word, const FakeFrame& frame);

class FakeRecorder {
 public:
  explicit FakeRecorder(FakeRecorderOptions options, Network& network = SystemNetwork());
  ~FakeRecorder();
  FakeRecorder(const FakeRecorder&) = delete;
  FakeRecorder& operator=(const FakeRecorder&) = delete;

  bool Start(std::string& error);
  void Stop();
  uint16_t Port() const { return port_; }

  struct Connection {
    std::string kind;               // the first command word of the connection
    std::vector<uint8_t> received;  // every byte received on it
  };
  std::vector<Connection> Connections() const;
  // Command texts in the order received ("GET_FRAME 0 0 0", "PTZ_Up",
  // "SETCONFIG", "HELLO echo" ...).
  std::vector<std::string> Commands() const;
  std::vector<uint8_t> LastSetConfig() const;
  int VideoPacketsSent() const { return videoPackets_; }
  int AudioPacketsSent() const { return audioPackets_; }
  int OpenConnections() const { return openConnections_; }
  // Waits up to ms for the condition (checked whenever the recorder logs).
  bool WaitUntil(const std::function<bool()>& condition, int ms);

 private:
  struct Link;
  void AcceptLoop();
  void Serve(std::shared_ptr<Link> link);
  void Transaction(Link& link, std::vector<uint8_t>& head);
  void VideoOpen(Link& link, std::vector<uint8_t>& head);
  void VideoSet(Link& link, std::vector<uint8_t>& head);
  void PullSession(Link& link, std::vector<uint8_t>& head);
  void AudioSession(Link& link, std::vector<uint8_t>& head);
  void PtzSession(Link& link, std::vector<uint8_t>& head);
  void ConfigSession(Link& link, std::vector<uint8_t>& head);
  void PushLoop(Link& link);

  bool SendBytes(Link& link, const void* data, size_t size);
  bool SendPacket(Link& link, const char* word, const FakeFrame& frame, Fault fault);
  bool ReadMore(Link& link, std::vector<uint8_t>& buffer, size_t atLeast, int waitMs);
  void ReadQuiet(Link& link, std::vector<uint8_t>& buffer);
  bool CredentialsMatch(const std::string& user, const std::string& password64) const;
  void Log(const std::string& command);
  bool Running() const;
  void Pause(int ms);
  const FakeFrame* NextFrame(int channel, std::map<int, size_t>& cursor);
  std::vector<int> SelectedChannels();

  FakeRecorderOptions options_;
  Network& network_;
  std::unique_ptr<Listener> listener_;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  int64_t deadline_ = 0;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Link>> links_;
  std::vector<std::thread> linkThreads_;
  std::vector<std::string> commands_;
  std::vector<uint8_t> lastSetConfig_;
  uint8_t selection_[kSelectionSize] = {};
  std::atomic<int> videoPackets_{0};
  std::atomic<int> audioPackets_{0};
  std::atomic<int> openConnections_{0};
};

}  // namespace sdk::testing
