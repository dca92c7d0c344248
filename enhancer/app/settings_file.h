// Named adjustment settings and their ".sav" files: the records of the list
// back to back, no file header, little-endian:
//   0  4        record size = 82 + 12 x n (written, not relied on when reading)
//   4  38       name, zero-padded
//   42 36       FilterSettings
//   78 4        n, the number of filter nodes (0..15)
//   82 12 x n   FilterNode records, in list order
// Reading stops at the first record that is short, has a node count outside
// 0..15, or whose nodes would run past the end; the records before it are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imgproc/plugin_protocol.h"

namespace enhancer {

constexpr size_t kSettingNameSize = 38;  // with its terminator
constexpr size_t kSettingRecordFixedSize = 82;
constexpr size_t kSettingNodeSize = 12;
constexpr int kMaxSettingNodes = 15;
// A settings file is read only up to this size (16 settings of 15 nodes are
// 4,192 bytes; 1 MiB holds thousands).
constexpr size_t kMaxSettingsFileBytes = size_t{1} << 20;

struct SettingRecord {
  char name[kSettingNameSize] = {};  // always zero-terminated
  imgproc::FilterSettings settings = imgproc::FilterSettings::Neutral();
  std::unique_ptr<imgproc::CFilterList> filters;  // null: no filter list

  SettingRecord() = default;
  SettingRecord(const std::string& name, const imgproc::FilterSettings& settings, const imgproc::CFilterList* filters);
  SettingRecord Copy() const;
  std::string Name() const { return name; }
  // Stores at most 37 bytes of the name; the last byte stays the terminator.
  void SetName(const std::string& text);
  size_t NodeCount() const { return filters ? filters->Size() : 0; }
};

// The record's bytes; false (nothing appended) for a record of more than 15 nodes.
bool AppendSettingRecord(const SettingRecord& record, std::vector<uint8_t>* out);
// The whole file; false with the reason when a record cannot be stored.
bool EncodeSettingsFile(const std::vector<SettingRecord>& records, std::vector<uint8_t>* out, std::string* reason);

struct SettingsFileContents {
  std::vector<SettingRecord> records;
  // Empty when every byte was used; else why reading stopped and where.
  std::string stopReason;
  size_t stopOffset = 0;
};

SettingsFileContents ParseSettingsFile(const uint8_t* data, size_t size);

// The name as the list shows it: whole below 20 bytes, else its first 16
// bytes and "...".
std::string ShownSettingName(const std::string& name);

}  // namespace enhancer
