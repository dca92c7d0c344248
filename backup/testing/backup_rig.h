// Shared pieces of the backup tests: generated disks opened through the
// backup tool's database, a host that answers and records, and the record
// files of a channel read back in hour order.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backup/backup_worker.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"
#include "storage/dvr_paths.h"
#include "storage/physical_disk.h"
#include "storage/testing/record_file_check.h"

namespace backup {

// An empty folder `name` in the test's scratch folder.
inline std::string FreshFolder(const base::testing::ScratchDir& scratch, const std::string& name) {
  const std::string root = scratch.Path(name);
  std::filesystem::create_directories(root);
  return root;
}

// FNV-1a over a whole file: the source image must not change by a single byte.
inline uint64_t FileChecksum(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : base::testing::ReadFileBytes(path)) h = (h ^ b) * 1099511628211ull;
  return h;
}

class RecordingHost : public IBackupHost {
 public:
  bool AskOverwrite(const std::string& path) override {
    asked.push_back(path);
    return overwrite;
  }
  void UpdateProgress(int total, int event) override {
    progress.emplace_back(total, event);
    if (onProgress) onProgress(total, event);
  }
  bool overwrite = true;
  std::vector<std::string> asked;
  std::vector<std::pair<int, int>> progress;
  std::function<void(int, int)> onProgress;
};

// A generated disk image, `name` in the test's scratch folder, registered as
// drive `drive` and opened the way the backup tool opens it (read only).
struct SourceDisk {
  SourceDisk(int drive, const fixtures::DiskLayout& layout, const base::testing::ScratchDir& scratch,
             const std::string& name)
      : path(scratch.Path(name)),
        built(fixtures::BuildDiskImage(layout, path)),
        db(storage::DiskDatabaseOptions::Backup()) {
    storage::SetDriveImagePath(drive, path);
    opened = db.OpenDisk(drive);
  }
  // Every event, ticked, in directory order.
  BackupSelection All() const {
    BackupSelection s;
    for (int i = 0; i < db.GetEventCount(); ++i) {
      s.positions.push_back(i);
      s.selected.push_back(1);
    }
    return s;
  }
  std::string path;
  fixtures::BuiltDisk built;
  storage::CDiskDatabase db;
  bool opened = false;
};

// The records of channel c in every hour file under root, in hour order.
inline std::vector<storage::ReadBackRecord> ChannelRecords(const std::string& root, int channel,
                                                           std::vector<std::string>* files = nullptr) {
  std::vector<std::string> paths;
  if (std::filesystem::exists(root))
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
      if (e.path().extension() == ".dvr" &&
          e.path().parent_path().filename() ==
              "Channel" + std::string(channel + 1 < 10 ? "0" : "") + std::to_string(channel + 1))
        paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<storage::ReadBackRecord> all;
  for (const std::string& p : paths) {
    auto records = storage::ReadAllRecords(p);
    all.insert(all.end(), records.begin(), records.end());
  }
  if (files) *files = paths;
  return all;
}

// Every file under root with its bytes.
inline std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().string()] = base::testing::ReadFileBytes(e.path().string());
  return out;
}

}  // namespace backup
