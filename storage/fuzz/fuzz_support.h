// Helpers of the storage fuzz targets: inputs become small disk images or
// files in a per-process scratch folder, and are read through the library.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/endian.h"
#include "storage/disk_database.h"
#include "storage/physical_disk.h"

namespace storage {

// The process's scratch folder, removed with everything in it when the
// fuzzer exits.
class FuzzScratch {
 public:
  FuzzScratch() : folder_(std::filesystem::temp_directory_path() / ("storage-fuzz-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~FuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

inline std::string FuzzPath(const char* name) {
  static FuzzScratch scratch;
  return (scratch.Folder() / name).string();
}

inline void WriteFileBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Opens the image as drive 0 with the given options, selects up to four
// events and reads every frame of every stream (bounded).
inline void ExerciseDatabase(const std::string& image, const DiskDatabaseOptions& options) {
  SetDriveImagePath(0, image);
  CDiskDatabase db(options);
  if (!db.OpenDisk(0)) return;
  static std::vector<uint8_t> buffer(130000);
  static std::vector<uint8_t> audio[4] = {std::vector<uint8_t>(32 * 255), std::vector<uint8_t>(32 * 255),
                                          std::vector<uint8_t>(32 * 255), std::vector<uint8_t>(32 * 255)};
  SystemTime s, e;
  db.FirstEvent(s, e);
  while (db.NextEvent(s, e)) {
  }
  for (int i = 0; i < std::min(db.GetEventCount(), 4); ++i) {
    db.GetEventEndTime(i, e);
    db.IsHalfRateEvent(i);
    db.GetEventFrameRate(i);
    if (!db.SelectEvent(i)) continue;
    db.GetStreamSize(0);
    for (int ch = 0; ch < kChannelCount; ch += 4) {
      if (!db.SeekToSecond(0)) break;
      FrameRequest req;
      req.buffer = buffer.data();
      req.capacity = buffer.size();
      req.audioChannel = ch / 4;
      req.allAudioChannels = (ch / 4) % 2 == 1;
      for (int c = 0; c < 4; ++c) req.audioOut[c] = audio[c].data();
      req.audioCapacity = audio[0].size();
      FrameResult res;
      for (int n = 0; n < 3000 && db.ReadFrame(ch, req, res) == 1; ++n) {
      }
    }
  }
}

}  // namespace storage
