// One client's session with one recorder: what negotiation and login learned,
// the channels selected and their quality, the connections, the per-channel
// decoders, and the threads that receive video (push or pull) and audio.
//
// Threads: the video thread and the audio thread run the client's callbacks.
// Every wait on the network is bounded (SessionTimeouts) and looks at the
// thread's stop flag between short slices, so stopping sets the flag, waits
// for the thread to end by itself, aborts its connection if it has not, and
// joins it; objects the threads use are freed only after that. State shared
// between the client's calls and the threads is guarded by locks.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio_stream_decoder.h"
#include "sdk/channel_decoder.h"
#include "sdk/codec_libraries.h"
#include "sdk/connector.h"
#include "sdk/decode_slot_table.h"
#include "sdk/decoded_frames.h"
#include "sdk/recorder_protocol.h"
#include "sdk/sdk_result.h"
#include "sdk/wire_io.h"

namespace sdk {

// Every time limit of a session, in milliseconds.
struct SessionTimeouts {
  int connectMs = 10000;         // opening a connection
  int dataWaitMs = 10000;        // a stream connection silent this long is lost
  int replyWaitMs = 10000;       // every reply a client call waits for, and every send
  int stopGraceMs = 4000;        // a stopping thread ends by itself within this, else its connection is aborted
  int qualityWaitMs = 5000;      // SetQuality waits this long for the pull round to end
  int pullMayRunWaitMs = 10000;  // a pull round waits this long for a quality change to finish
  int pullListEmptyMs = 500;     // the pull thread's pause while no channel is selected
  int pullRestMs = 5;            // pause after a pull round that brought no frame
};

struct SessionEnvironment {
  Connector* connector = nullptr;          // how connections are opened
  const CodecLibraries* codecs = nullptr;  // video decoders (null: none)
  CDecodeSlotTable* intSlots = nullptr;    // 'INT$' decoder slots shared by all sessions (null: none)
  SessionTimeouts timeouts;
};

// The client's callbacks: a plain function and the pointer it gets back.
using VideoFrameFn = void (*)(void* user, DecodedVideoFrame* frame);
using AudioFrameFn = void (*)(void* user, DecodedAudioFrame* frame);
using MessageFn = void (*)(void* user, int code);

// Counters of what a session's threads did (for tests and diagnostics).
struct SessionStats {
  int framesDelivered = 0;
  int framesNotDecoded = 0;  // decoded with a failure (dropped unless asked for)
  int framesTooLarge = 0;    // pictures above the picture area, never decoded
  int packetsDropped = 0;    // malformed packets read and dropped
  int audioPacketsDelivered = 0;
  int audioCallbacks = 0;
  int audioPacketsDropped = 0;  // unknown codec or failed decode
};

class CRecorderSession {
 public:
  CRecorderSession(const SessionEnvironment& environment, int slot);
  ~CRecorderSession();
  CRecorderSession(const CRecorderSession&) = delete;
  CRecorderSession& operator=(const CRecorderSession&) = delete;

  int Slot() const { return slot_; }

  // Negotiation: version, channel count and configuration.
  // 0, or SDR_CONNECT_FAILED, SDR_NO_VERSION, SDR_BAD_VERSION.
  int Connect(const std::string& host, uint16_t port);
  // Stops the threads, closes the decoders, the PTZ and the configuration
  // connections; the session can connect again.
  void Disconnect();
  // SDR_LOGIN_OK, SDR_LOGIN_REFUSED or SDR_CONNECT_FAILED.
  int Login(const std::string& user, const std::string& password, bool push);
  // SDR_LOGIN_OK or 0.
  int PseudoLogin(const std::string& user, const std::string& password);
  int QueryService(const std::string& name);

  // Video. StartStreaming: SDR_OK, SDR_CONNECT_FAILED or SDR_LOGIN_REFUSED.
  int StartStreaming(uint32_t mask, bool push);
  void StopStreaming();
  int SetQuality(int channel, int quality, bool noWait);
  int GetQuality(int channel) const;
  void SetDecryptionKey(int channel, int32_t word1, int32_t word2);

  // Audio: type 0, 1, 2 ask for kinds 1, 4, 8; other types do nothing.
  // SDR_OK, SDR_NO_CAMERA, SDR_CONNECT_FAILED or SDR_LOGIN_REFUSED.
  int StartAudio(int channel, int type);
  void StopAudio();

  // PTZ: SDR_PTZ_CONNECTED or SDR_PTZ_FAILED; PtzControl SDR_OK.
  int PtzConnect(int channel);
  int PtzControl(int type, int a, int b);
  void PtzDisconnect();
  std::array<int, 2> PtzStatus() const;
  bool PtzConnected() const;

  // Configuration (kConfigSize bytes). GetConfig leaves the configuration
  // connection open for SetConfig and RealTimeAdjust.
  bool GetConfig(uint8_t* config, int& model, int& number);
  bool SetConfig(const uint8_t* config);
  bool RealTimeAdjust(int a, int b, int c);

  // What negotiation and login learned.
  std::string ServerKind() const;
  int ChannelCount() const;
  std::string CameraName(int channel) const;
  uint32_t AvailableMask() const;
  uint32_t ChannelRights() const;
  uint32_t PtzRights() const;
  int32_t UserRight() const;
  int32_t AccessTime() const;
  bool VideoConnectionOpen() const;
  bool VideoThreadRunning() const { return videoRunning_; }
  bool AudioThreadRunning() const { return audioRunning_; }

  void SetVideoCallback(VideoFrameFn fn, void* user);
  void SetAudioCallback(AudioFrameFn fn, void* user);
  void SetMessageCallback(MessageFn fn, void* user);

  // Why the last call failed, for logs and messages.
  std::string LastError() const;
  SessionStats Stats() const;
  // True on this session's own video or audio thread (inside a callback).
  bool OnSessionThread() const;

 private:
  struct ChannelState {
    bool keySeen = false;
    uint32_t lastSequence = 0;
    int storedQuality = 1;  // quality + 1
  };
  template <typename Fn>
  struct Callback {
    Fn fn = nullptr;
    void* user = nullptr;
  };
  enum class VideoMode { kNone, kPush, kPull };

  WaitBounds ReplyBounds() const { return WaitBounds{env_.timeouts.replyWaitMs, nullptr}; }
  void Fail(const std::string& reason);
  void Message(int code);
  std::shared_ptr<Socket> OpenConnection();
  std::vector<uint8_t> Transaction(const void* payload, size_t length, size_t replyCapacity, bool& ok);
  bool CredentialsFit(const std::string& user, const std::string& password64, bool push);
  void ResetChannels();
  void FillSelection(uint32_t selected, uint8_t selection[kSelectionSize]);
  int StartPushStream(uint32_t mask);
  int StartPullStream(uint32_t mask);
  void StopVideoThread();
  void StopAudioThread();
  void StartVideoThread(VideoMode mode, std::shared_ptr<Socket> socket);
  void CloseConfig();
  void CloseConnection(std::shared_ptr<Socket>& connection);
  void ThreadEnded(std::atomic<bool>& running, std::shared_ptr<Socket>& connection,
                   const std::shared_ptr<Socket>& mine);
  bool SleepUnlessStopped(int ms);
  void WipeCredentials();

  void PushThread(std::shared_ptr<Socket> socket);
  void PullThread(std::shared_ptr<Socket> socket);
  void AudioThread(std::shared_ptr<Socket> socket);
  void DeliverFrame(storage::FrameInfo& info, DecodedVideoFrame& record);
  void DeliverAudio(const uint8_t* data, size_t size, int64_t codec, DecodedAudioFrame& record, int16_t* samples);
  void CallAudio(DecodedAudioFrame& record, uint32_t fourcc, const void* data, size_t bytes);

  const SessionEnvironment env_;
  const int slot_;

  mutable std::mutex state_;  // everything below up to the connections
  std::string lastError_;
  std::string serverKind_ = "DVR";
  std::string host_;
  uint16_t port_ = 80;
  int channelCount_ = 0;
  std::string cameraNames_[kMaxChannels];
  uint32_t availableMask_ = 0;
  uint32_t channelRights_ = 0;
  uint32_t ptzRights_ = 0;
  uint32_t selectedMask_ = 0;
  std::string user_;
  std::string password64_;
  int32_t userRight_ = 0;
  int32_t accessTime_ = 0;
  int32_t streamId1_ = -1;
  int32_t streamId2_ = -1;
  ChannelState channels_[kChannelSlots];
  std::vector<int> pullList_;
  bool ptzConnected_ = false;
  std::array<int, 2> ptzStatus_ = {0, 0};
  SessionStats stats_;

  mutable std::mutex connections_;  // the sockets below
  std::shared_ptr<Socket> video_;
  std::shared_ptr<Socket> audio_;
  std::shared_ptr<Socket> ptz_;
  std::shared_ptr<Socket> config_;

  mutable std::mutex callbacks_;
  Callback<VideoFrameFn> videoCallback_;
  Callback<AudioFrameFn> audioCallback_;
  Callback<MessageFn> messageCallback_;

  // The video thread (push or pull) and the audio thread.
  std::mutex threads_;  // serialises starting and stopping them
  std::thread videoThread_;
  std::atomic<bool> videoStop_{true};
  std::atomic<bool> videoRunning_{false};
  VideoMode videoMode_ = VideoMode::kNone;
  std::atomic<std::thread::id> videoThreadId_{};
  std::thread audioThread_;
  std::atomic<std::thread::id> audioThreadId_{};
  std::atomic<bool> audioStop_{true};
  std::atomic<bool> audioRunning_{false};
  std::condition_variable threadEnded_;  // with state_

  // The quality handshake of the pull thread.
  std::mutex pull_;
  std::condition_variable pullChanged_;
  bool pullMayRun_ = true;
  bool roundDone_ = true;

  CChannelDecoder decoders_[kChannelSlots];
  CAudioStreamDecoder audioDecoder_;
};

}  // namespace sdk
