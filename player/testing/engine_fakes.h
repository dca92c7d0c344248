// Fakes of the engines' seams: ticks are fired by hand, drawing and audio are
// recorded, the disk and the record files are small in-memory models.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/playback/disk_event_source.h"
#include "player/playback/playback_seams.h"
#include "player/playback/record_folder_source.h"
#include "player/playback/wave_out_player.h"
#include "storage/file_time.h"

namespace player {

// The instant of a calendar time written out in a test.
inline storage::FileTime TimeAt(int year, int month, int day, int hour, int minute, int second) {
  storage::FileTime t;
  storage::SystemTimeToFileTime(storage::MakeSystemTime(year, month, day, hour, minute, second), t);
  return t;
}

// A timer that does not run by itself: Start keeps the period and the callback, and the test runs
// the ticks on its own thread with Fire. Stop keeps the callback, but Fire does nothing until the
// next Start.
class FakeTimer : public IPlaybackTimer {
 public:
  bool Start(unsigned periodMs, unsigned resolutionMs, std::function<void()> tick) override {
    period = periodMs;
    resolution = resolutionMs;
    callback = std::move(tick);
    running = true;
    ++starts;
    return true;
  }
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  void Fire(int times = 1) {
    // running is tested before each tick, so a callback that calls Stop also cancels the ticks
    // left in this Fire.
    for (int i = 0; i < times; ++i)
      if (running && callback) callback();
  }
  unsigned period = 0, resolution = 0;
  int starts = 0;
  bool running = false;
  std::function<void()> callback;
};

// A real periodic thread, for the shutdown test.
class ThreadTimer : public IPlaybackTimer {
 public:
  // The thread uses this object's members and must be joined before they go; destroying a joinable
  // std::thread would also end the program.
  ~ThreadTimer() override { Stop(); }
  bool Start(unsigned periodMs, unsigned, std::function<void()> tick) override {
    // Assigning to a std::thread that is still joinable terminates the program, so a running one
    // is ended first.
    Stop();
    stop_ = false;
    // The first tick comes at once, not after one period. Each wait is counted from the end of the
    // tick, so a slow tick stretches the interval.
    thread_ = std::thread([this, periodMs, tick] {
      while (!stop_) {
        tick();
        ticks++;
        // Long periods (slow reverse play) are slept in slices so that Stop
        // does not wait for them.
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
        while (!stop_ && std::chrono::steady_clock::now() < next)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    return true;
  }
  void Stop() override {
    stop_ = true;
    // A tick may call Stop, and a thread cannot join itself: then only the flag is set and the
    // loop ends after that tick. A later Stop from another thread does the join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
  bool IsRunning() const override { return thread_.joinable() && !stop_; }
  std::atomic<int> ticks{0};

 private:
  std::atomic<bool> stop_{true};
  std::thread thread_;
};

// Records what is shown on the panel. range and knobOffset are inputs for the test to set:
// DrawPositionKnob stores its position in knob, and GetKnobOffset does not follow it. A marker of
// -1 is unset or cleared.
class FakePanel : public IPlayerPanel {
 public:
  void DrawTimeAndSpeed(const storage::SystemTime& time, float speed) override {
    lastTime = time;
    lastSpeed = speed;
    ++panelDraws;
  }
  int SliderRange() const override { return range; }
  void DrawPositionKnob(int position) override { knob = position; }
  int GetKnobOffset() const override { return knobOffset; }
  void SetMarkerA(int offset) override { markerA = offset; }
  void SetMarkerB(int offset) override { markerB = offset; }
  void ClearMarkers() override {
    markerA = markerB = -1;
    ++clears;
  }
  void ShowTooltipLine(int line) override { messages.push_back(line); }
  storage::SystemTime lastTime;
  float lastSpeed = 0;
  int panelDraws = 0, range = 500, knob = -1, knobOffset = 0, markerA = -1, markerB = -1, clears = 0;
  std::vector<int> messages;
};

// One recorded DrawTile call. tag is 0 without a picture, but the first FakeDisk frame of stream 0
// also has tag 0, so withFrame tells the two apart.
struct DrawnTile {
  int channel;
  TileRect rect;
  bool withFrame;
  bool selected;
  uint32_t tag;  // first 4 bytes of the picture
  uint32_t emptyColour;
};

class FakeOutput : public ITileOutput {
 public:
  bool GetClientSize(int& w, int& h) override {
    w = width;
    h = height;
    return true;
  }
  // The window's outer size; 0 gives the client size (a window without edges).
  bool GetWindowSize(int& w, int& h) override {
    w = outerWidth ? outerWidth : width;
    h = outerHeight ? outerHeight : height;
    return true;
  }
  bool DrawTile(const TileDraw& t) override {
    // The lock lets one thread draw while another calls Take.
    std::lock_guard<std::mutex> g(m);
    uint32_t tag = 0;
    // The picture must hold at least four bytes. They are copied now, so the record does not
    // depend on the frame buffer afterwards.
    if (t.frame) std::memcpy(&tag, t.frame, 4);
    draws.push_back({t.channel, t.rect, t.frame != nullptr, t.selected, tag, t.emptyColour});
    return true;
  }
  // Hands over the tiles drawn since the previous call and starts an empty list.
  std::vector<DrawnTile> Take() {
    std::lock_guard<std::mutex> g(m);
    auto d = std::move(draws);
    // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
    draws.clear();
    return d;
  }
  int width = 800, height = 600;
  int outerWidth = 0, outerHeight = 0;
  std::mutex m;
  std::vector<DrawnTile> draws;
};

// Writes the first four bytes of the compressed data (after the 29-byte
// stream header for disk frames) into the picture so tests see which frame
// was decoded where.
class FakeDecoders : public IChannelDecoders {
 public:
  // skip is the number of bytes before the tag: 29 for frames from FakeDisk, 0 for payloads from
  // FakeFolder.
  explicit FakeDecoders(size_t skip = 0) : skip_(skip) {}
  bool Open(int ch, int w, int h) override {
    // Noted even when failOpen makes the call fail, so a test can see the attempt and its size.
    opened[ch] = {w, h};
    return !failOpen;
  }
  void Close(int ch) override { opened.erase(ch); }
  bool Decode(int ch, const uint8_t* data, size_t length, uint8_t* out, size_t, int, int) override {
    // With a skip of 29 the shortest accepted input is 33 bytes, just what FakeDisk delivers.
    // Shorter input fails and is not logged.
    if (length < skip_ + 4) return false;
    std::memcpy(out, data + skip_, 4);
    uint32_t tag;
    std::memcpy(&tag, data + skip_, 4);
    std::lock_guard<std::mutex> g(m);
    log.push_back({ch, tag});
    return true;
  }
  std::map<int, std::pair<int, int>> opened;
  // Channels may decode on several threads at once (ChannelWorkers): the log
  // keeps each channel's frames in order, not the order across channels.
  std::mutex m;
  std::vector<std::pair<int, uint32_t>> log;
  bool failOpen = false;

 private:
  size_t skip_;
};

class FakeAudioDecoder : public IAudioBlockDecoder {
 public:
  // Repeats the first input byte over up to 16160 output bytes, so the sound reveals its source:
  // FakeDisk's block for channel 2 becomes a run of 0x42. The input must hold at least one byte.
  size_t DecodeSet(const uint8_t* in, size_t, uint8_t* out, size_t cap) override {
    const size_t n = std::min<size_t>(16160, cap);
    std::memset(out, in[0], n);
    ++sets;
    return n;
  }
  int sets = 0;
};

// Records what the device would play.
class RecordingWaveDevice : public IWaveOutDevice {
 public:
  // Shared by pointer, so a test can go on reading it after the device object is gone.
  struct State {
    bool open = false;
    int opens = 0, failOpens = 0;
    WaveFormat format;
    std::vector<std::vector<uint8_t>> played;
    std::map<int, std::pair<uint8_t*, uint32_t>> slots;
    std::map<int, bool> done;
    bool holdBuffers = false;  // the device never finishes a buffer
    uint32_t volume = 0;
    int resets = 0;
  };
  explicit RecordingWaveDevice(std::shared_ptr<State> s) : s_(std::move(s)) {}
  bool Open(const WaveFormat& f) override {
    // failOpens is the number of Open calls still to be refused; with 2, the third one succeeds.
    if (s_->failOpens > 0) {
      --s_->failOpens;
      return false;
    }
    s_->open = true;
    s_->format = f;
    ++s_->opens;
    return true;
  }
  void Close() override { s_->open = false; }
  bool Prepare(int slot, uint8_t* data, uint32_t len) override {
    s_->slots[slot] = {data, len};
    return true;
  }
  void Unprepare(int slot) override { s_->slots.erase(slot); }
  bool Submit(int slot) override {
    // at() throws for a slot that was not prepared, so a Submit without Prepare does not pass
    // unnoticed.
    auto [p, n] = s_->slots.at(slot);
    // The bytes are copied at submission, so refilling the buffer later does not change the
    // record.
    s_->played.emplace_back(p, p + n);
    // A buffer normally counts as finished as soon as it is submitted; with holdBuffers set it
    // stays pending until Reset.
    s_->done[slot] = !s_->holdBuffers;
    return true;
  }
  // A slot that was never submitted reads as not done, because the map creates it with false.
  bool IsDone(int slot) override { return s_->done[slot]; }
  void Reset() override {
    ++s_->resets;
    for (auto& d : s_->done) d.second = true;
  }
  bool SetVolume(uint32_t v) override {
    s_->volume = v;
    return true;
  }
  bool GetVolume(uint32_t& v) override {
    v = s_->volume;
    return true;
  }

 private:
  std::shared_ptr<State> s_;
};

// A recording event: `streams` streams of four channels, `seconds` index
// seconds, `vopsPerSecond` VOPs per stream and second in channel rotation
// 0, 1, 2, 3 (the first four are key VOPs). A frame's data is the tag
// 0xSSss_CCii: stream, second, channel, VOP index.
class FakeDisk : public IDiskEventSource {
 public:
  int kind = 3;
  int streams = 4;
  int seconds = 10;
  int vopsPerSecond = 8;
  float fps = 25.0f;
  bool halfRate = false;
  bool selectOk = true;
  int width = 352, height = 288;
  std::array<bool, kChannelCount> video{}, audio{};
  storage::FileTime start = TimeAt(2026, 3, 4, 10, 20, 30);
  std::vector<int32_t> gaps;
  // Per-stream channel order override for rotation tests.
  std::vector<int> rotation{0, 1, 2, 3};

  FakeDisk() { video.fill(true); }
  static uint32_t Tag(int stream, int second, int channel, int index) {
    // Stream 1, second 2, channel 3, index 4 give 0x01020304; each part is cut to eight bits.
    return static_cast<uint32_t>((stream & 0xFF) << 24 | (second & 0xFF) << 16 | (channel & 0xFF) << 8 |
                                 (index & 0xFF));
  }
  bool SelectEvent(int) override { return selectOk; }
  int DiskKind() const override { return kind; }
  float EventFrameRate() const override { return fps; }
  bool IsHalfRateEvent() const override { return halfRate; }
  // A channel needs its stream as well as its flag: with two streams, channels 8 and up have no
  // video whatever the array says.
  bool HasVideo(int ch) const override { return ch >= 0 && ch < kChannelCount && ch / 4 < streams && video[ch]; }
  bool HasAudio(int ch) const override { return ch >= 0 && ch < kChannelCount && ch / 4 < streams && audio[ch]; }
  int FrameWidth(int) const override { return width; }
  int FrameHeight(int) const override { return height; }
  // Moves all the streams together to the first VOP of second s. A second outside the event
  // returns false, moves nothing and is not counted in seeks.
  bool SeekToSecond(int s) override {
    if (s < 0 || s >= seconds) return false;
    for (auto& r : readers) r = {s, 0};
    ++seeks;
    return true;
  }
  void ClearPendingFrames() override { ++pendingClears; }
  // Delivers the next VOP of the stream that ch belongs to, which may be another channel's;
  // out.outChannel names it. Returns 1 with a frame, 0 at the end of the event or for a buffer
  // that is too small, and -1 for a stream that does not exist.
  int ReadFrame(int ch, uint8_t* frame, size_t cap, bool keyOnly, int audioCh, uint8_t* audioOut, size_t,
                DiskFrameRead& out) override {
    const int stream = ch / 4;
    if (stream >= streams) return -1;
    Reader& r = readers[stream];
    // Indices 0 to 3 are the key VOPs, so a key-only read beyond them goes on with index 0 of the
    // next second and passes over the rest.
    if (keyOnly && r.index >= 4) {
      r.second++;
      r.index = 0;
    }
    if (r.index >= vopsPerSecond) {
      r.second++;
      r.index = 0;
    }
    // The reader stays at second == seconds, so further reads keep returning 0 until a seek.
    if (r.second >= seconds) return 0;
    // This is the position within the stream, 0 to 3 by default: stream 1 reports 2 for channel 6.
    const int channel = rotation[r.index % 4];
    const uint32_t tag = Tag(stream, r.second, channel, r.index);
    // 29 header bytes plus the tag; the header bytes are not written. A refused read does not
    // consume the VOP.
    if (cap < 33) return 0;
    std::memcpy(frame + 29, &tag, 4);
    out.length = 4 + 29;
    out.outChannel = channel;
    out.audioValid = false;
    // Audio comes only with a stream's first VOP of each second, and its single byte names the
    // requested channel.
    if (audioCh >= 0 && r.index == 0 && audioOut) {
      audioOut[0] = static_cast<uint8_t>(0x40 + audioCh);
      out.audioValid = true;
    }
    r.index++;
    reads++;
    return 1;
  }
  int CurrentSecond(int stream) const override {
    const Reader& r = readers[stream < streams ? stream : 0];
    // After the last frame the reader stands one past the end; the cap makes a 10-second event
    // report 9.
    return std::min(r.second, seconds - 1);
  }
  int EventLength() const override { return seconds; }
  storage::FileTime EventStartTime() const override { return start; }
  const int32_t* SegmentGaps() const override { return gaps.empty() ? nullptr : gaps.data(); }

  struct Reader {
    int second = 0;
    int index = 0;
  };
  std::array<Reader, 4> readers{};
  int seeks = 0, pendingClears = 0, reads = 0;
};

// Record files of a folder: per channel a list of records in time order.
class FakeFolder : public IRecordFolderSource {
 public:
  struct Record {
    int32_t type;
    storage::FileTime time;
    uint32_t codecTag;
    std::vector<uint8_t> payload;
    int width = 352, height = 288;
  };
  std::map<std::string, int> channelOfPath;  // paths that exist
  std::array<std::vector<Record>, kChannelCount> files;
  // The record to read next, one past the one last loaded.
  std::array<int, kChannelCount> pos{};
  std::array<bool, kChannelCount> open{};
  std::vector<std::string> openedPaths;

  void AddFile(const std::string& path, int ch) { channelOfPath[path] = ch; }
  // Channel 2, record 5 give 0xD0020005; the leading D keeps these tags apart from those of
  // FakeDisk's streams 0 to 3.
  static uint32_t Tag(int ch, int index) { return 0xD0000000u | static_cast<uint32_t>(ch << 16 | index); }
  // A record whose payload starts with its tag.
  void Add(int ch, int32_t type, storage::FileTime t, uint32_t codec = 0, int w = 352, int h = 288) {
    Record r{type, t, codec, {}, w, h};
    // The size before the push is the new record's own index, so a tag leads straight back to
    // files[ch].
    const uint32_t tag = Tag(ch, static_cast<int>(files[ch].size()));
    r.payload.resize(type == kFrameAudio ? 8000 : 16);
    std::memcpy(r.payload.data(), &tag, 4);
    files[ch].push_back(r);
  }

  bool Open(int ch, const std::string& path) override {
    auto it = channelOfPath.find(path);
    if (it == channelOfPath.end() || files[ch].empty()) return false;
    open[ch] = true;
    pos[ch] = 0;
    openedPaths.push_back(path);
    return true;
  }
  void Close(int ch) override { open[ch] = false; }
  // The read and seek calls end here: it fills f from record i and moves the position behind it.
  // When f.data is null or too small, the copy is left out but f.length is set and the result is
  // still true. An index out of range, such as -1, returns false and leaves the position alone.
  bool Load(int ch, int i, PlayerFrame& f) {
    if (!open[ch] || i < 0 || i >= static_cast<int>(files[ch].size())) return false;
    const Record& r = files[ch][i];
    f.channel = ch;
    f.type = r.type;
    f.time = r.time;
    f.codecTag = r.codecTag;
    f.width = r.width;
    f.height = r.height;
    f.length = static_cast<uint32_t>(r.payload.size());
    if (f.data && f.length <= f.capacity) std::memcpy(f.data, r.payload.data(), f.length);
    pos[ch] = i + 1;
    return true;
  }
  bool ReadNextRecord(int ch, PlayerFrame& f, bool) override { return Load(ch, pos[ch], f); }
  // The record last read is pos - 1, so the search starts at pos - 2: after reading record 4, pos
  // is 5 and record 3 is tried first.
  bool ReadPrevKeyFrame(int ch, PlayerFrame& f) override {
    // The key record before the one last read.
    for (int i = pos[ch] - 2; i >= 0; --i)
      if (files[ch][i].type == kFrameKeyVideo) return Load(ch, i, f);
    return false;
  }
  // Starts at the next unread record, so repeated calls step from key record to key record and
  // skip those between.
  bool ReadNextKeyFrame(int ch, PlayerFrame& f) override {
    for (int i = pos[ch]; i < static_cast<int>(files[ch].size()); ++i)
      if (files[ch][i].type == kFrameKeyVideo) return Load(ch, i, f);
    return false;
  }
  bool ReadFirstRecord(int ch, PlayerFrame& f) override { return Load(ch, 0, f); }
  // Finds the last key record, so audio or other frames behind it are passed over; LastTime, in
  // contrast, gives the time of the very last record.
  bool ReadLastRecord(int ch, PlayerFrame& f) override {
    for (int i = static_cast<int>(files[ch].size()) - 1; i >= 0; --i)
      if (files[ch][i].type == kFrameKeyVideo) return Load(ch, i, f);
    return false;
  }
  // Loads the first key record at or after t, or the last key record when t lies behind them all.
  // This relies on the records being in time order. Without a key record last stays -1 and Load
  // refuses it.
  bool SeekToTime(int ch, storage::FileTime t, PlayerFrame& f) override {
    int last = -1;
    for (int i = 0; i < static_cast<int>(files[ch].size()); ++i) {
      if (files[ch][i].type != kFrameKeyVideo) continue;
      if (files[ch][i].time >= t) return Load(ch, i, f);
      last = i;
    }
    return Load(ch, last, f);
  }
  // Works on a channel that is not open too; one without records gives a default FileTime.
  storage::FileTime FirstTime(int ch) const override {
    return files[ch].empty() ? storage::FileTime() : files[ch].front().time;
  }
  storage::FileTime LastTime(int ch) const override {
    return files[ch].empty() ? storage::FileTime() : files[ch].back().time;
  }
};

}  // namespace player
