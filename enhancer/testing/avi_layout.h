// An AVI reader for tests, written from the byte layout of the OpenDML file
// and not from the writer: it walks the RIFF chunks, the frame chunks and
// "ix00" chunks of the 'movi' list, the super index in the header's "JUNK"
// chunk and "idx1", and lists every inconsistency it meets.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace enhancer::testing {

struct AviFrame {
  uint64_t dataOffset = 0;  // file offset of the data, behind the chunk header
  uint32_t size = 0;
};

struct AviIndexEntry {
  uint32_t dataOffset = 0;
  uint32_t size = 0;
  bool key = false;
  uint8_t tag[8] = {};
};

struct AviSuperEntry {
  uint64_t offset = 0;
  uint32_t size = 0;
  uint32_t frames = 0;
};

struct AviIdx1Entry {
  uint32_t chunkId = 0;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct AviLayout {
  uint32_t riffSize = 0;
  uint32_t streams = 0;      // main header
  uint32_t totalFrames = 0;  // main header
  uint32_t videoLength = 0;  // video stream header
  uint32_t videoRate = 0;
  uint32_t videoScale = 0;
  uint32_t suggestedBuffer = 0;
  uint32_t width = 0, height = 0;
  uint32_t compression = 0;
  uint32_t strlLists = 0;
  uint32_t moviSize = 0;
  std::vector<AviFrame> frames;                  // "00dc" chunks in file order
  std::vector<uint64_t> ix00Offsets;             // "ix00" chunks in file order
  std::vector<std::vector<AviIndexEntry>> ix00;  // their entries
  std::vector<AviSuperEntry> superIndex;         // video super index entries in use
  bool hasIdx1 = false;
  std::vector<AviIdx1Entry> idx1;
  std::vector<std::string> problems;
};

AviLayout ReadAviLayout(const std::vector<uint8_t>& file);

// Every check that ties the parts together: the super index names the
// "ix00" chunks with their frame counts, the "ix00" entries and "idx1" name
// every frame chunk in order with its size, counts agree with the headers,
// and the RIFF size is the file's. Empty when the file is consistent.
std::vector<std::string> CheckAviConsistency(const AviLayout& layout, uint64_t fileSize);

// Writes the frames for check_avi_with_ffmpeg.py: their bytes one after
// another into <prefix>.bin and "size,key" lines into <prefix>.csv.
bool SaveFramesForCheck(const std::string& prefix, const std::vector<std::vector<uint8_t>>& frames,
                        const std::vector<bool>& keys);

}  // namespace enhancer::testing
