// CDiskDatabase: an opened recorder disk as a list of recording events. Loads
// the header and directory of the disk's kind, merges continuation entries
// into single events (each with its SegmentGapTable), repairs an event the
// recorder left unclosed (written back only when the disk is open for
// writing), and serves one selected event: its per-second index, its stream
// readers and the input format for the video decoders.
//
// Programs differ only by DiskDatabaseOptions (player / backup tool).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/channel_count.h"
#include "storage/disk_layout.h"
#include "storage/physical_disk.h"
#include "storage/stream_reader.h"

namespace storage {

// Percent done and its text ("%d %%", kind 3 "%.0f %%"); stands in for the
// programs' progress dialogs.
using ProgressCallback = std::function<void(int percent, const std::string& text)>;

// Input format the 16 video decoders are opened with for the selected event.
struct DecoderInputFormat {
  int width = 0;
  int height = 0;
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;  // 'XVID'
  uint32_t imageSize = 0;    // width x height x 2 (player) or x 3 (backup tool)
};
using DecoderFormatCallback = std::function<void(const DecoderInputFormat&)>;

struct DiskDatabaseOptions {
  DiskAccess access = DiskAccess::ReadWrite;
  uint32_t refillSectors = kPlayerRefillSectors;
  bool splitLongChains = false;  // a continuation starts a new event once 900 entries are merged
  int imageSizeFactor = 2;

  static DiskDatabaseOptions Player() { return DiskDatabaseOptions(); }
  static DiskDatabaseOptions Backup() {
    DiskDatabaseOptions o;
    o.access = DiskAccess::ReadOnly;
    o.refillSectors = kBackupRefillSectors;
    o.splitLongChains = true;
    o.imageSizeFactor = 3;
    return o;
  }
};

class CDiskDatabase : public CPhysicalDisk {
 public:
  explicit CDiskDatabase(const DiskDatabaseOptions& options = DiskDatabaseOptions::Player());
  ~CDiskDatabase();

  void SetProgressCallback(ProgressCallback callback) { progress_ = std::move(callback); }
  void SetDecoderFormatCallback(DecoderFormatCallback callback) { decoderFormat_ = std::move(callback); }

  // FALSE when the disk cannot be opened; OpenError() then says why.
  bool OpenDisk(int driveNumber);
  const std::string& OpenError() const { return openError_; }
  void CloseDisk();
  // Backup-tool form: frees the events one by one with "Release resource..." progress.
  void CloseWithProgress(const std::string& message = "Release resource...");

  int Kind() const { return kind_; }
  int DiskNumber() const { return diskNumber_; }
  int GetEventCount() const { return eventCount_; }
  int SelectedEvent() const { return selected_; }
  uint32_t SelectedLength() const { return selectedLength_; }
  bool SelectedHasAudioRegion() const { return audioRegion_; }

  bool FirstEvent(SystemTime& start, SystemTime& end);
  bool NextEvent(SystemTime& start, SystemTime& end);
  bool GotoEvent(int i, SystemTime& start, SystemTime& end);
  bool GetEntryStartTime(int i, SystemTime& out) const;
  bool GetEventStartTime(SystemTime& out) const;  // the selected event
  bool GetEventEndTime(int i, SystemTime& out) const;
  uint32_t GetEventStartSeconds(int i) const;
  uint32_t GetEventLength(int i) const;
  bool IsHalfRateEvent(int i);
  int GetEventWidth(int i);
  int GetEventHeight(int i);
  int GetRecordType(int i) const;
  bool HasVideo(int channel) const;
  bool HasAudio(int channel) const;
  const SegmentGapTable& GetGapTable(int i) const;
  const EventInfo* GetEventInfo(int i) const;
  const EventInfoFs* GetEventInfoFs(int i) const;

  bool SelectEvent(int i);
  bool SeekToSecond(uint32_t s);
  // The next frame of the stream that carries channel ch: 1 frame, 0 none,
  // -1 for a channel this event's disk does not carry.
  int ReadFrame(int channel, const FrameRequest& request, FrameResult& result);
  // Backup form: the audio of all four channels of the stream into audioOut[0..3].
  int ReadBackupFrame(int channel, FrameRequest request, FrameResult& result);

  uint32_t CountFrames(int i, float rate);
  bool RepairHeader();

  // Bit c set when channel c of event i has video (kind 3 reads the
  // event's stream table); 0 for an event that is not there.
  uint16_t GetEventVideoMask(int i);
  float GetEventFrameRate(int i);
  bool GetEventStartAndLength(int i, SystemTime& start, int& length) const;
  uint32_t GetStreamSize(int stream);
  const std::vector<uint32_t>& SelectedSecondIndex() const { return secondIndex_; }
  const VolHeader& GetVolHeader() const { return vol_; }
  const DecoderInputFormat& GetDecoderInputFormat() const { return decoderInput_; }
  const StreamTable& SelectedStreamTable() const { return streamTable_; }
  CStreamReader& Reader(int k) { return *readers_[size_t(k)]; }

 private:
  bool OpenPass(int driveNumber, bool mayRepairHeader);
  bool ReadDirectory(uint64_t directorySector, uint32_t first, uint32_t count, uint32_t ring,
                     std::vector<uint8_t>& out);
  void Progress(int entry, int count);
  bool ReadIndexValues(uint64_t firstElement, uint64_t count, std::vector<uint32_t>& out);
  bool ReadStreamTableOf(const EventInfoFs& e, StreamTable& out);
  SegmentGapTable& GapTableFor(int e);
  void ClearEvents();

  DiskDatabaseOptions options_;
  ProgressCallback progress_;
  DecoderFormatCallback decoderFormat_;
  std::string lastProgressText_;
  std::string openError_;

  int diskNumber_ = -1;
  int kind_ = 0;
  DiskHeader12 header12_;
  DiskHeader3 header3_;
  uint32_t slots_ = 0;
  uint32_t ring_ = 0;
  std::vector<EventInfo> events12_;
  std::vector<EventInfoFs> events3_;
  std::vector<std::unique_ptr<SegmentGapTable>> gaps_;  // null: a single-entry event
  int eventCount_ = 0;
  int position_ = 0;

  int selected_ = 0;
  bool hasSelection_ = false;
  uint32_t selectedLength_ = 0;
  bool audioRegion_ = false;
  std::vector<uint32_t> secondIndex_;
  StreamTable streamTable_;
  uint8_t videoFlags_[kChannelCount] = {};
  uint8_t audioFlags_[kChannelCount] = {};
  VolHeader vol_{};
  DecoderInputFormat decoderInput_;
  std::unique_ptr<CStreamReader> readers_[kMaxStreams];
};

}  // namespace storage
