// The analysis cache: the motion records of the last 20 source files, kept in
// a cache folder as an index file "Tamsel.ini" (sections "FileInfo_0" ..
// "FileInfo_19", key "FileName", plus "FileSize" and "FileTime" of the file
// that was analysed) and one log "Tamsel%d.log" per entry. A log is a
// sequence of little-endian slot records, appended as slots finish:
//   int32 slot (0..60), int32 n (1..2,400), int32 n * 44,
//   n keys (slot, second, milliseconds / 25: three int32),
//   n motion records (tx, ty, angle, zoom: four doubles).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stabilizer/source_stamp.h"
#include "stabilizer/stabilizer_types.h"

namespace stabilizer {

constexpr int kCacheEntries = 20;
constexpr size_t kSlotHeaderBytes = 12;
constexpr size_t kSlotFrameBytes = 44;  // one key and one motion record

// One slot record of a log.
struct SlotRecordData {
  SlotHeader header;
  std::vector<FrameKey> keys;
  std::vector<MotionRecord> records;
};

// Bytes of a slot record as the log holds them.
std::vector<uint8_t> EncodeSlotRecord(const SlotRecordData& record);
// Checks a header: slot 0..60, n 1..2,400 and the byte size n * 44.
bool DecodeSlotHeader(const uint8_t* bytes, SlotHeader* header, std::string* reason);
// Decodes the n * 44 bytes behind a header. Refuses keys of another slot or
// out of range, and motion values that are not finite or beyond any frame.
bool DecodeSlotBody(const SlotHeader& header, const uint8_t* bytes, SlotRecordData* record, std::string* reason);

// The folder of the cache beside a program: "<program folder>Stabilize Data"
// (the program folder ends with its separator).
std::string CacheFolderForProgram(const std::string& programFolder);

class AnalysisCache {
 public:
  enum OpenResult : int {
    kNewEntry = 0,  // no analysis kept for this file (a fresh log, or none: see IsOpen)
    kFound = 1,     // the file's log is open; its records can be loaded
    kSameFile = 2,  // the file already open; nothing changed
  };
  enum ReadResult : int { kLoaded = 100, kNoLog = 0, kEnd = -1 };

  explicit AnalysisCache(std::string folder);
  ~AnalysisCache();
  AnalysisCache(const AnalysisCache&) = delete;
  AnalysisCache& operator=(const AnalysisCache&) = delete;

  const std::string& Folder() const { return folder_; }
  const std::string& IndexPath() const { return indexPath_; }
  std::string LogPath(int entry) const;

  // Selects the entry of a source file: the one whose name matches (ASCII
  // case folded) and whose size and write time are those of the file now;
  // otherwise a fresh log in the entry of the same name, the first free
  // entry, or the oldest entry replaced. A damaged tail of a found log is cut
  // off. Without a usable cache folder no log is open and reason says why.
  OpenResult Open(const std::string& sourcePath, std::string* reason);
  bool IsOpen() const { return log_ != nullptr; }
  int EntryInUse() const { return entry_; }
  const std::string& SourcePath() const { return sourcePath_; }

  // Appends a record at the end of the log, then moves to the log's start.
  // A failed write closes the log (the partial record is cut off when the
  // file is opened again).
  bool Append(const SlotRecordData& record, std::string* reason);
  // Reads the record at the current position. kEnd at the end of the log or
  // at a damaged or truncated record (then nothing is returned).
  ReadResult ReadNext(SlotRecordData* record, std::string* reason);
  void Rewind();
  void Close();

 private:
  // Length of the leading run of whole, valid records of the open log.
  int64_t ValidLength();
  bool CutLog(int64_t length, std::string* reason);

  std::string folder_;
  std::string indexPath_;
  std::string sourcePath_;
  SourceStamp sourceStamp_;
  bool haveSource_ = false;
  FILE* log_ = nullptr;
  int entry_ = -1;
  bool used_[kCacheEntries] = {};
  int nextToReplace_ = 0;
};

}  // namespace stabilizer
