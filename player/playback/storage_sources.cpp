/*
 * Turns the storage library's events and record files into the calls the playback engines make. On
 * the disk side SelectEvent comes first: it moves the database to an event and remembers its
 * number, and the rate, size, start time and gap lookups then rest on that selection. On the
 * folder side the channel number picks a record file, and the reads pass through one helper that
 * lends the caller's buffer to the file and copies the descriptor back. The audio adapter reduces
 * a decode to the size produced, or 0.
 */
#include "player/playback/storage_sources.h"

#include <algorithm>

namespace player {

bool DiskDatabaseSource::SelectEvent(int index) {
  // The number is stored only on success, so after a failed call the later lookups still name the
  // event selected before.
  if (!db_.SelectEvent(index)) return false;
  selected_ = index;
  return true;
}

float DiskDatabaseSource::EventFrameRate() const { return db_.GetEventFrameRate(selected_); }

bool DiskDatabaseSource::IsHalfRateEvent() const { return db_.IsHalfRateEvent(selected_); }

// Kind 3 keeps up to four streams in a table, and other kinds count as one. An invalid table gives
// 0, which makes the frame sizes 0 and leaves ClearPendingFrames with nothing to reset.
int DiskDatabaseSource::StreamCount() const {
  if (db_.Kind() != 3) return 1;
  const storage::StreamTable& table = db_.SelectedStreamTable();
  return table.valid ? static_cast<int>(std::min<size_t>(table.streams.size(), 4)) : 0;
}

int DiskDatabaseSource::FrameWidth(int channel) const {
  if (channel < 0 || channel >= kChannelCount) return 0;
  if (db_.Kind() == 3) {
    // Four neighbouring channels share a stream: channel 6 reads entry 6 / 4 = 1. With two
    // streams, channels 8 to 15 fall past the end and get 0.
    const int k = channel / 4;
    return k < StreamCount() ? db_.SelectedStreamTable().streams[static_cast<size_t>(k)].width : 0;
  }
  return db_.GetEventWidth(selected_);
}

int DiskDatabaseSource::FrameHeight(int channel) const {
  if (channel < 0 || channel >= kChannelCount) return 0;
  if (db_.Kind() == 3) {
    const int k = channel / 4;
    return k < StreamCount() ? db_.SelectedStreamTable().streams[static_cast<size_t>(k)].height : 0;
  }
  return db_.GetEventHeight(selected_);
}

bool DiskDatabaseSource::SeekToSecond(int second) {
  // Negative seconds are refused before the cast, which would turn -1 into a huge unsigned
  // position.
  return second >= 0 && db_.SeekToSecond(static_cast<uint32_t>(second));
}

void DiskDatabaseSource::ClearPendingFrames() {
  for (int k = 0; k < StreamCount(); ++k) db_.Reader(k).ResetCarry();
}

int DiskDatabaseSource::ReadFrame(int channel, uint8_t* buffer, size_t capacity, bool keyOnly, int audioChannel,
                                  uint8_t* audioOut, size_t audioCapacity, DiskFrameRead& out) {
  storage::FrameRequest request;
  request.buffer = buffer;
  request.capacity = capacity;
  request.keyOnly = keyOnly;
  // Without an audio buffer the request carries channel -1, whatever channel the caller passed.
  request.audioChannel = audioOut ? audioChannel : -1;
  request.audioOut[0] = audioOut;
  request.audioCapacity = audioCapacity;
  storage::FrameResult result;
  const int r = db_.ReadFrame(channel, request, result);
  // Capped at the buffer's capacity, so a caller that trusts the length stays inside its buffer.
  // The other results are filled in whatever ReadFrame returned, so r has to be checked first.
  out.length = static_cast<uint32_t>(std::min(result.length, capacity));
  out.outChannel = result.channel;
  out.audioValid = result.audioValid;
  return r;
}

int DiskDatabaseSource::CurrentSecond(int stream) const {
  // A stream number at or past the count falls back to reader 0, which is also the one used when
  // the stream table is invalid.
  const int k = stream < StreamCount() ? stream : 0;
  return static_cast<int>(db_.Reader(k).CurrentSecond());
}

storage::FileTime DiskDatabaseSource::EventStartTime() const {
  storage::SystemTime st;
  storage::FileTime start;
  // Without a start time the caller gets a default FileTime, not an error.
  if (!db_.GetEventStartTime(st)) return start;
  st.wMilliseconds = 0;  // start times are whole seconds
  storage::SystemTimeToFileTime(st, start);
  return start;
}

const int32_t* DiskDatabaseSource::SegmentGaps() const {
  // Null until an event has been selected. The caller receives a bare pointer without a length.
  return selected_ < 0 ? nullptr : db_.GetGapTable(selected_).data();
}

RecordFolderFiles::RecordFolderFiles() {
  for (auto& f : files_) f = std::make_unique<storage::CDvrRecordFile>(storage::DvrFileLimits::Player());
}

static void ToPlayerFrame(const storage::FrameInfo& info, PlayerFrame& frame) {
  frame.channel = static_cast<int32_t>(info.channel);
  frame.type = static_cast<int32_t>(info.frameType);
  frame.width = info.width;
  frame.height = info.height;
  frame.time = info.time;
  frame.codecTag = info.codecTag;
  frame.length = info.length;
}

template <typename Read>
bool RecordFolderFiles::Through(int channel, PlayerFrame& frame, Read read) {
  if (channel < 0 || channel >= kChannelCount) return false;
  storage::FrameInfo info;
  // The file works on the caller's own buffer. ToPlayerFrame therefore has no data pointer or
  // capacity to copy back.
  info.data = frame.data;
  info.capacity = frame.capacity;
  const bool ok = read(*files_[static_cast<size_t>(channel)], &info);
  // After a failed read the descriptor fields keep their old values, so callers must test the
  // result before using them.
  if (ok) ToPlayerFrame(info, frame);
  return ok;
}

bool RecordFolderFiles::Open(int channel, const std::string& path) {
  if (channel < 0 || channel >= kChannelCount) return false;
  return files_[static_cast<size_t>(channel)]->Open(path);
}

void RecordFolderFiles::Close(int channel) {
  if (channel >= 0 && channel < kChannelCount) files_[static_cast<size_t>(channel)]->Close();
}

bool RecordFolderFiles::ReadNextRecord(int channel, PlayerFrame& frame, bool withPayload) {
  return Through(channel, frame,
                 [&](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.ReadNextRecord(i, withPayload); });
}
bool RecordFolderFiles::ReadPrevKeyFrame(int channel, PlayerFrame& frame) {
  return Through(channel, frame,
                 [](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.ReadPrevKeyFrame(i, true); });
}
bool RecordFolderFiles::ReadNextKeyFrame(int channel, PlayerFrame& frame) {
  return Through(channel, frame,
                 [](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.ReadNextKeyFrame(i, true); });
}
bool RecordFolderFiles::ReadFirstRecord(int channel, PlayerFrame& frame) {
  return Through(channel, frame,
                 [](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.ReadFirstRecord(i); });
}
bool RecordFolderFiles::ReadLastRecord(int channel, PlayerFrame& frame) {
  return Through(channel, frame, [](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.ReadLastRecord(i); });
}
bool RecordFolderFiles::SeekToTime(int channel, storage::FileTime t, PlayerFrame& frame) {
  return Through(channel, frame, [t](storage::CDvrRecordFile& f, storage::FrameInfo* i) { return f.SeekToTime(t, i); });
}
storage::FileTime RecordFolderFiles::FirstTime(int channel) const {
  return channel >= 0 && channel < kChannelCount ? files_[static_cast<size_t>(channel)]->FirstTime()
                                                 : storage::FileTime();
}
storage::FileTime RecordFolderFiles::LastTime(int channel) const {
  return channel >= 0 && channel < kChannelCount ? files_[static_cast<size_t>(channel)]->LastTime()
                                                 : storage::FileTime();
}

size_t ImaAdpcmSetDecoder::DecodeSet(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity) {
  size_t produced = 0;
  // The output is written as 16-bit samples, so `out` must be aligned for int16_t. A failed decode
  // returns 0 even if `produced` was already changed.
  if (!decoder_.DecodeBlocks(in, inLength, reinterpret_cast<int16_t*>(out), outCapacity, produced, 1)) return 0;
  return produced;
}

}  // namespace player
