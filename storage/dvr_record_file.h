// CDvrRecordFile: one hourly record file of one channel (.dvr) with its
// key-frame index (.idx). Every program uses this one class; the limits it
// differs by are construction parameters. This file defines all data members
// and the reading operations; the writer, the tail check, the index rebuild
// and the deferred close, the enhancer's seeking additions and the
// stabiliser's writer parts are added to the same class elsewhere.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "storage/dvr_paths.h"
#include "storage/dvr_record.h"
#include "storage/frame_info.h"

namespace storage {

struct DvrFileLimits {
  uint32_t indexCapacity = 11000;  // index entries kept
  uint32_t tailBound = 256000;     // a last-record size read from the file's tail must be below this

  static DvrFileLimits Player() { return {11000, 256000}; }
  // The backup tool's bound takes its own largest record: a 256,000-byte
  // payload makes a record of 256,144 bytes.
  static DvrFileLimits Backup() { return {16000, 256145}; }
  static DvrFileLimits Enhancer() { return {16000, 1024000}; }
  static DvrFileLimits Stabilizer() { return {16000, 1024000}; }
};

class CDvrRecordFile {
 public:
  explicit CDvrRecordFile(const DvrFileLimits& limits = DvrFileLimits::Player());
  ~CDvrRecordFile();
  CDvrRecordFile(const CDvrRecordFile&) = delete;
  CDvrRecordFile& operator=(const CDvrRecordFile&) = delete;

  void SetPath(const std::string& path);
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return dvr_ != nullptr; }

  // Records are read into info: its data and capacity describe the caller's
  // payload buffer and are kept; a payload longer than the capacity, or 0,
  // is not read (false).
  bool ReadNextRecord(FrameInfo* info, bool withPayload);
  bool ReadPrevKeyFrame(FrameInfo* info, bool withPayload);
  bool ReadNextKeyFrame(FrameInfo* info, bool withPayload);
  bool ReadFirstRecord(FrameInfo* info);
  bool ReadLastRecord(FrameInfo* info);
  bool SeekToTime(const FileTime& t, FrameInfo* info);
  bool Rewind();

  bool LoadIndex();
  bool FindLastRecord();
  // Reads a header at the current position (into header when given); true
  // when it carries the magic and the trailer behind its payload equals its
  // record size. The position is left behind that trailer.
  bool ValidateDvrRecord(FILE* file, DvrRecordHeader* header);

  static bool FileExists(const std::string& root, int channel, int year, int month, int day, int hour);

  // Enhancer and stabiliser additions (dvr_record_file_seek.cpp): their
  // slider and time display work in milliseconds from the first record.
  //
  // The tail check without rebuilding the index: the last record is the one
  // the size trailer at the end of the file points to (below the program's
  // tail bound), else the last key record of the index that validates. The
  // .dvr is left at the start of that record.
  bool CheckTail();
  // Opens the file, finds its first and last record times through the tail
  // check and leaves it positioned at the first record; false (both files
  // closed) when the file is not a record file.
  bool OpenWithTailCheck(const std::string& path);
  // Milliseconds from the first to the last record time, and from the first
  // to the current record time; 0 when the later time is the earlier one.
  // Far-apart times are computed in 64 bits and clamped to the int range.
  int GetDurationMs() const;
  int GetPositionMs() const;
  // Positions at the first key record not earlier than the current record
  // time + ms (negative: back) and reads it into frame; false when nothing
  // could be read.
  bool SeekByMs(int32_t ms, FrameInfo* frame);

  // ---- Writer: hourly files of one channel, appended record by record. ----
  enum : int { kWritten = 1, kNotWritten = -1, kWriteFailed = -2 };

  // Appends one record to the hour file of frame's channel and time under
  // root. groupBytes is the size of the record's whole key-frame group (0:
  // links unknown). 1 written; -1 no frame, or a non-key frame while no file
  // is open; -2 no file could be opened or the record could not be written
  // completely (WriteError() says why; the files then end at the last
  // complete record and the writer is closed).
  int WriteRecord(const std::string& root, const FrameInfo* frame, uint32_t groupBytes);
  // Opens (creating, or repairing and appending to) the hour file; true
  // when the .dvr is open for writing.
  bool OpenForHour(const std::string& root, int channel, const FileTime& time);
  // Builds the folder and .dvr path of an hour and remembers the hour.
  void MakePath(const std::string& root, int channel, const FileTime& time);
  // True when frame's time lies in another hour than the open file's.
  bool IsNewHourFrame(const FrameInfo& frame) const;
  // The writer's tail check, before it appends: unlike CheckTail() it
  // repairs. Makes the open .dvr end at its last valid record (cutting a
  // damaged tail, rebuilding the index when allowed, and dropping .idx
  // entries past the tail); leaves the .dvr positioned at the start of that
  // record. False when no valid record can be found.
  bool CheckTail(bool mayRebuild);
  // Rewrites the .idx from the last index entry (or the file's start) that
  // leads to a valid record, and cuts the .dvr after the last valid record.
  bool RebuildIndex();
  // Writer close. The files are closed at once whether or not deferred is
  // asked for, so a later open of the same hour never meets a half-closed
  // file; false when buffered data could not be written (the files are then
  // repaired to their last complete record).
  bool Close(bool deferred);
  bool IsWriting() const { return dvr_ != nullptr && writing_; }
  const std::string& WriteError() const { return writeError_; }
  uint32_t GroupBytes() const { return groupBytes_; }
  uint32_t PreviousGroupBytes() const { return previousGroupBytes_; }
  uint32_t IndexWritten() const { return indexWritten_; }

  // ---- The stabiliser's export: one file, every record appended in turn. ----
  //
  // Creates the .dvr (emptying a file of that name: the save dialog asked
  // whether to overwrite it) and the .idx beside it; false with WriteError().
  bool OpenForExport(const std::string& path);
  // Appends one record with the FourCC given. distance 0 writes both links
  // as 0 ("unknown"); otherwise it is the size of the record's whole group.
  // Key records get an .idx entry while fewer than the index capacity were
  // written. False (WriteError() says why, the files end at their last
  // complete record and are closed) when anything could not be written, and
  // for a frame without payload.
  bool WriteRecord(const FrameInfo* frame, uint32_t distance, uint32_t fourcc);

  // Where records with a text are logged ("%04d/%02d/%02d %02d:%02d:%02d:%03d
  // <text>" per line); empty: no log. Shared by every writer of the program.
  static void SetTextLogPath(const std::string& path);

  bool IsEndOfFile() const { return eof_; }
  uint32_t IndexCount() const { return indexCount_; }
  const std::vector<DvrIndexEntry>& Index() const { return index_; }
  const FileTime& FirstTime() const { return firstTime_; }
  const FileTime& LastTime() const { return lastTime_; }
  const FileTime& CurrentTime() const { return currentTime_; }
  const DvrRecordHeader& CurrentHeader() const { return current_; }
  const std::string& Path() const { return dvrPath_; }
  const std::string& IndexPath() const { return idxPath_; }
  const std::string& Folder() const { return folder_; }
  const DvrFileLimits& Limits() const { return limits_; }

 protected:
  // Positions the .dvr at a file offset; false when that fails.
  bool SeekTo(int64_t position);
  // Writer helpers.
  bool FailWrite(const std::string& reason, int64_t recordStart);
  bool RepairClosedFile();
  void LogText(const FrameInfo& frame);

  DvrFileLimits limits_;
  std::string folder_;
  std::string dvrPath_;
  std::string idxPath_;
  std::string writerRoot_;
  FILE* dvr_ = nullptr;
  FILE* idx_ = nullptr;
  bool eof_ = false;
  std::atomic<bool> busy_{false};       // set while an open or close is under way
  std::atomic<bool> readGuard_{false};  // set while a read is under way
  std::vector<DvrIndexEntry> index_;    // at most limits_.indexCapacity entries
  uint32_t indexCount_ = 0;
  uint32_t indexWritten_ = 0;  // entries written to the open .idx (writer)
  FileTime firstTime_, lastTime_, currentTime_;
  DvrRecordHeader current_;
  // Writer state.
  uint32_t groupBytes_ = 0;
  uint32_t previousGroupBytes_ = 0;
  int year_ = 0, month_ = 0, day_ = 0, hour_ = 0;
  bool writing_ = false;  // dvr_ and idx_ are open for appending
  int64_t writePos_ = 0;  // end of the open .dvr while writing
  std::string writeError_;
};

}  // namespace storage
