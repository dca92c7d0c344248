// EnhancerPlayer: the enhancer's player. It shows one .dvr record file frame
// by frame on a thread of its own, driven by ten play states that the
// dialog's buttons and the position slider set; every frame it shows is
// decoded through the codec bridge and handed to the plug-in through a
// FrameSink, which keeps exactly one frame in flight.
//
// The dialog owns one player, forwards its commands to it and draws what the
// PlayerHost calls report; it never touches the record file itself.
//
//   First/Previous/Pause/Play/Next/SpeedPlay/Last  ->  Command(id)
//   position slider                                ->  OnHScroll(code, pos)
//   "Load" with the chosen path                    ->  OpenFile(path)
//   segment button                                 ->  OnSegment(barLength)
//
// Threads: the player thread reads, decodes and posts; commands come from the
// user-interface thread. One lock serialises every use of the record file;
// the player never holds it while it waits for the plug-in's answer, so the
// user-interface thread (which must keep dispatching the plug-in's messages)
// is never blocked behind that wait.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "imgproc/plugin_protocol.h"
#include "storage/dvr_record_file.h"
#include "storage/file_time.h"
#include "storage/frame_info.h"

namespace enhancer {

class CodecBridge;

// Play states (shared with the stabiliser, which has no PLAY_KEYFRAMES).
enum PlayState : int {
  PLAY_FIRST = 0,
  PLAY_PREVIOUS = 1,
  PLAY_PAUSE = 2,
  PLAY_PLAY = 3,
  PLAY_KEYFRAMES = 4,
  PLAY_NEXT = 5,
  PLAY_LAST = 6,
  PLAY_SLIDER_TRACK = 7,
  PLAY_SLIDER_END = 8,
  PLAY_QUIT = 9,
};

// Command ids of the play buttons.
enum PlayerCommand : int {
  kCmdFirst = 1008,
  kCmdPrevious = 1009,
  kCmdPause = 1010,
  kCmdPlay = 1011,
  kCmdNext = 1012,
  kCmdSpeedPlay = 1013,
  kCmdLast = 1014,
};

// Slider notification codes the player acts on.
constexpr int kSbThumbTrack = 5;
constexpr int kSbEndScroll = 8;

constexpr size_t kPayloadCapacity = 1024000;  // the current frame's payload buffer
constexpr size_t kDisplayBufferBytes = 6912000;

// Where frames go: the request and reply queues in the program, a recorder in tests.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Waits until no frame is in flight and takes the turn (the frame event is
  // reset). False, turn not taken, when abandon() became true first.
  virtual bool WaitFrameTurn(const std::function<bool()>& abandon) = 0;
  // Gives a taken turn back without a frame.
  virtual void CancelFrameTurn() = 0;
  // Sends a decoded frame to the plug-in; the turn ends with its answer.
  virtual void PostFrame(uint32_t code, uint32_t flags, uint8_t* pixels, const imgproc::PluginFrameFormat& format) = 0;
  // A new file was opened (before its first frame is sent).
  virtual void OnFileOpened() {}
};

// What the dialog draws. Called on the player thread (and on the caller's
// thread during OpenFile); implementations invalidate and post, never block.
class PlayerHost {
 public:
  virtual ~PlayerHost() = default;
  // The time label's text for the frame about to be shown; with moveSlider the
  // slider's position (milliseconds from the file's first record) moves too.
  virtual void OnTimeLabel(const storage::FrameInfo& frame, const std::string& text, bool moveSlider,
                           int positionMs) = 0;
  // The Play (speedPlay false) or Speed Play button is released: its state ended.
  virtual void OnPlayButtonReleased(bool speedPlay) = 0;
};

struct PlayerTiming {
  int frameMs = 50;       // pause after each frame shown while playing
  int idleMs = 100;       // pace of the idle states
  int openWaitMs = 5000;  // longest wait of OpenFile for a frame still in flight
};

struct OpenResult {
  bool isDvr = false;   // the name ends in ".dvr": the file controls may be enabled
  bool opened = false;  // the record file opened
  bool shown = false;   // its first video frame went to the plug-in
};

struct SegmentPress {
  enum Kind { kNone, kBeginSet, kTooShort, kEndSet, kCleared } kind = kNone;
  int beginOffset = 0;  // pixels from the bar's left end
  int endOffset = 0;
  bool swapped = false;  // the second press lay before the first: the marks changed places
};

class EnhancerPlayer {
 public:
  EnhancerPlayer(CodecBridge* bridge, FrameSink* sink, PlayerHost* host, PlayerTiming timing = {});
  ~EnhancerPlayer();  // stops the thread
  EnhancerPlayer(const EnhancerPlayer&) = delete;
  EnhancerPlayer& operator=(const EnhancerPlayer&) = delete;

  void Start();
  // State 9; the thread ends at its next check. The program keeps dispatching
  // messages while IsAlive(), then calls Join().
  void RequestQuit();
  bool IsAlive() const { return alive_; }
  void Join();

  int State() const { return state_; }
  void SetState(int state);
  // A play button. Play and Speed Play return true when the button is to be
  // latched and shown pressed (it was not latched yet).
  bool Command(int commandId);
  bool PlayLatched() const { return playLatched_; }
  bool SpeedPlayLatched() const { return speedLatched_; }
  void OnHScroll(int code, int positionMs);
  int SliderPosition() const { return sliderPos_; }

  // Opens a record file on the calling thread (the dialog's "Load"): pauses,
  // closes the old file, clears the marks and key words, opens the new one,
  // finds its first and last times and shows its first video frame with
  // PNL_REQ_FRAME_OPEN.
  OpenResult OpenFile(const std::string& path);
  SegmentPress OnSegment(int barLength);

  // The open file, read under the file lock.
  bool IsFileOpen();
  std::string FilePath();
  storage::FileTime FileFirstTime();
  storage::FileTime FileLastTime();
  int DurationMs();
  storage::FileTime SegmentBegin() const { return storage::FileTime::FromTicks(segmentBegin_); }
  storage::FileTime SegmentEnd() const { return storage::FileTime::FromTicks(segmentEnd_); }
  // "%04d/%02d/%02d, %02d:%02d:%02d.%03d"
  static std::string FormatTime(const storage::FileTime& time);

  // Decodes a frame as it is shown: 'INT$' wider than 640 at 720 and cut to
  // 704, 352 wide at 240 or 288 lines, others straight into the display
  // buffer. The frame's width and height become the picture's. Null when no
  // picture was made. Used under the file lock.
  uint8_t* DecodeForDisplay(storage::FrameInfo& frame, storage::CDvrRecordFile* file);

 private:
  void PlayerThread();
  bool Pass(int state);
  void PlayLoop(int state);
  bool StepFirst();
  bool StepLast();
  bool StepPrevious();
  bool StepNext();
  void StepSlider(int state);
  void ScanFileTimes();
  // Scans forward header only while the current time is earlier than end and
  // lands on the target GOP position found by the rule of the caller.
  bool ScanToEnd(storage::FileTime end, bool targetBeforeIncrease);
  bool ReadUntilGroupPosition(int target, bool skipAudio);
  bool BackToKey();
  // Takes the frame turn for a pass of state (abandoned when the state
  // changes, an open is waiting or the player quits).
  bool TakeTurn(int state);
  // Presents frame using a taken turn; false when no picture was posted.
  bool Present(storage::FrameInfo& frame, uint32_t code, uint32_t flags, bool moveSlider);
  void UpdateTimeLabel(const storage::FrameInfo& frame, bool moveSlider);
  storage::FileTime RangeBegin() const;
  storage::FileTime RangeEnd() const;
  bool ChangeState(int from, int to);
  void WaitForChange(int ms, const std::function<bool()>& done);
  void ReleaseButtons();

  CodecBridge* bridge_;
  FrameSink* sink_;
  PlayerHost* host_;
  PlayerTiming timing_;

  std::atomic<int> state_{PLAY_PAUSE};
  std::atomic<int> savedState_{PLAY_PAUSE};
  std::atomic<int> sliderPos_{0};
  std::atomic<bool> playLatched_{false}, speedLatched_{false};
  std::atomic<uint64_t> segmentBegin_{0}, segmentEnd_{0};
  std::atomic<int> openWaiting_{0};
  std::atomic<bool> alive_{false};
  std::thread thread_;

  std::mutex changeMutex_;
  std::condition_variable changed_;
  uint64_t changes_ = 0;  // under changeMutex_

  std::mutex fileLock_;  // the record file, the current frame and the file times
  std::unique_ptr<storage::CDvrRecordFile> file_;
  std::string path_;
  storage::FrameInfo frame_;
  std::vector<uint8_t> payload_;
  storage::FileTime firstTime_, lastTime_;
  int durationMs_ = 0;
  uint32_t lastSliderShown_ = UINT32_MAX;
  int lastShownGroupPosition_ = 0;
  bool turnHeld_ = false;  // the pass under the file lock holds the frame turn

  std::vector<uint8_t> display_;
  std::vector<uint8_t> scratchD1_;   // 720 x 576 x 2
  std::vector<uint8_t> scratchCif_;  // 352 x 288 x 2
};

}  // namespace enhancer
