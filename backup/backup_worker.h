// CBackupWorker: copies the ticked events of a recorder disk into hourly
// record files, one folder per day and channel. Frames are read stream by
// stream through the disk database, stamped with a per-channel clock that
// follows the event's frame rate and its continuations, collected per
// channel in a CChannelFrameRing until the next key frame, and written
// group by group through one CDvrRecordFile per channel.
//
// The worker never shows anything itself: questions and progress go to an
// IBackupHost (the dialog marshals them to its own thread), and the run ends
// with a BackupResult that says how it ended and why.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "backup/channel_frame_ring.h"
#include "storage/disk_database.h"
#include "storage/dvr_record_file.h"
#include "storage/file_time.h"

namespace backup {

constexpr int kChannels = 16;
constexpr uint32_t kPayloadBytes = 256000;      // shared frame buffer (VOL header + VOP)
constexpr uint32_t kAudioBufferBytes = 160000;  // per channel of a four-channel group
constexpr uint32_t kSmallestFrame = 100;        // a frame of this many bytes or fewer is not written

// What the user chose: the events of the list (directory index per sorted
// position) and one tick per position.
struct BackupSelection {
  std::vector<int> positions;
  std::vector<uint8_t> selected;
  bool IsTicked(size_t p) const { return p < selected.size() && p < positions.size() && selected[p] != 0; }
};

class IBackupHost {
 public:
  virtual ~IBackupHost() = default;
  // The hour file at path exists: true to replace it, false to keep it and
  // skip the channel until its next hour.
  virtual bool AskOverwrite(const std::string& path) = 0;
  virtual void UpdateProgress(int totalPercent, int eventPercent) = 0;
  // Once per channel step (the dialog animates its "Processing" text).
  virtual void DrawProcessingText() {}
};

enum class BackupOutcome { Complete, Stopped, Failed };

struct BackupResult {
  BackupOutcome outcome = BackupOutcome::Complete;
  std::string message;          // the text the program shows at the end
  uint64_t recordsWritten = 0;  // video and audio records
  uint64_t recordsDropped = 0;  // records that could not be kept in a ring
};

class CBackupWorker {
 public:
  explicit CBackupWorker(storage::CDiskDatabase& database);
  ~CBackupWorker();
  CBackupWorker(const CBackupWorker&) = delete;
  CBackupWorker& operator=(const CBackupWorker&) = delete;

  // The whole run; returns when every event is done, when stop is seen
  // (checked before every frame) or when a write fails. The record files
  // are closed on return.
  BackupResult Run(const BackupSelection& selection, const std::string& target, IBackupHost& host,
                   const std::atomic<bool>& stop);

  // One record into channel's ring; a key frame first writes the group the
  // ring holds. False when a write failed (WriteError()).
  bool DispatchFrame(int channel, const storage::FrameInfo* frame, const std::string& target);
  // Writes what channel's ring holds and empties it. False when a write failed.
  bool FlushAllChannels(int channel, const std::string& target);

  const std::string& WriteError() const { return writeError_; }
  storage::CDvrRecordFile& Writer(int channel) { return *writers_[channel]; }
  CChannelFrameRing& Ring(int channel) { return rings_[channel]; }

 private:
  struct ChannelState;
  struct EventState;

  bool WriteGroup(int channel, const std::string& target);
  bool StartEvent(int event, EventState& ev);
  void StampAudio(int group, int offset, const std::string& target, const uint8_t* skipped);
  void NoteWriteFailure(int channel);

  storage::CDiskDatabase& db_;
  CChannelFrameRing rings_[kChannels];
  std::unique_ptr<storage::CDvrRecordFile> writers_[kChannels];
  std::vector<uint8_t> payload_;
  std::vector<uint8_t> audio_[4];
  storage::FrameInfo frame_;  // the descriptor every record is built in
  std::set<std::string> writtenThisRun_;
  std::string writeError_;
  bool failed_ = false;
  uint64_t written_ = 0;
  uint64_t dropped_ = 0;
};

// True when the two times lie in different hours (year, month, day or hour).
bool IsNewHour(const storage::FileTime& a, const storage::FileTime& b);

// Frame steps of a rate: the exact step in ms and the whole-ms step the
// clock moves by (1000 / the rate cut to whole frames).
struct FrameStep {
  double exactMs = 0;
  int64_t wholeMs = 0;
};
FrameStep FrameStepOf(float rate);

}  // namespace backup
