// The engines' sources over the storage library: the disk database for the
// recorder-disk engine, 16 record files for the record-folder engine, and
// the IMA ADPCM decoder.
#pragma once

#include <array>
#include <memory>

#include "player/playback/disk_event_source.h"
#include "player/playback/playback_seams.h"
#include "player/playback/record_folder_source.h"
#include "storage/disk_database.h"
#include "storage/dvr_record_file.h"
#include "storage/ima_adpcm_decoder.h"

namespace player {

// Works with two selections that must agree: the database's own, used by reads, seeks and the
// length, and selected_, passed along for the rate, frame size and gap table. Events therefore
// have to be changed through SelectEvent; selecting one directly on the database would leave
// selected_ behind.
class DiskDatabaseSource : public IDiskEventSource {
 public:
  explicit DiskDatabaseSource(storage::CDiskDatabase& database) : db_(database) {}
  bool SelectEvent(int index) override;
  int DiskKind() const override { return db_.Kind(); }
  float EventFrameRate() const override;
  bool IsHalfRateEvent() const override;
  bool HasVideo(int channel) const override { return db_.HasVideo(channel); }
  bool HasAudio(int channel) const override { return db_.HasAudio(channel); }
  int FrameWidth(int channel) const override;
  int FrameHeight(int channel) const override;
  bool SeekToSecond(int second) override;
  void ClearPendingFrames() override;
  int ReadFrame(int channel, uint8_t* buffer, size_t capacity, bool keyOnly, int audioChannel, uint8_t* audioOut,
                size_t audioCapacity, DiskFrameRead& out) override;
  int CurrentSecond(int stream) const override;
  int EventLength() const override { return static_cast<int>(db_.SelectedLength()); }
  storage::FileTime EventStartTime() const override;
  const int32_t* SegmentGaps() const override;

 private:
  int StreamCount() const;
  // Borrowed, so the database must outlive this object.
  storage::CDiskDatabase& db_;
  // -1 until the first successful SelectEvent.
  int selected_ = -1;
};

// Out-of-range channels are harmless here: opens and reads return false, Close does nothing, and
// the time lookups give a default FileTime.
class RecordFolderFiles : public IRecordFolderSource {
 public:
  RecordFolderFiles();
  bool Open(int channel, const std::string& path) override;
  void Close(int channel) override;
  bool ReadNextRecord(int channel, PlayerFrame& frame, bool withPayload) override;
  bool ReadPrevKeyFrame(int channel, PlayerFrame& frame) override;
  bool ReadNextKeyFrame(int channel, PlayerFrame& frame) override;
  bool ReadFirstRecord(int channel, PlayerFrame& frame) override;
  bool ReadLastRecord(int channel, PlayerFrame& frame) override;
  bool SeekToTime(int channel, storage::FileTime t, PlayerFrame& frame) override;
  storage::FileTime FirstTime(int channel) const override;
  storage::FileTime LastTime(int channel) const override;

 private:
  // Defined in the .cpp, so it can be instantiated only there; a call from another source file
  // would not link.
  template <typename Read>
  bool Through(int channel, PlayerFrame& frame, Read read);
  // Indexed by channel. The constructor fills every entry and none is replaced later, so the
  // methods check the channel but not the pointer.
  std::array<std::unique_ptr<storage::CDvrRecordFile>, kChannelCount> files_;
};

class ImaAdpcmSetDecoder : public IAudioBlockDecoder {
 public:
  size_t DecodeSet(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity) override;

 private:
  storage::CImaAdpcmDecoder decoder_;
};

}  // namespace player
