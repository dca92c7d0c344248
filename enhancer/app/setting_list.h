// CSettingList: the enhancer's list of named adjustment settings, in list
// order. The thumbnails that go with the records live in the window's image
// list, one image per record at the same index; the dialog keeps the two in
// step. Also the info tip text that the list shows for a record.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "enhancer/app/settings_file.h"

namespace enhancer {

// Tooltip string ids of the info tip's labels (section [ToolTip]).
enum InfoTipLabel : unsigned {
  kTipBrightness = 8029,
  kTipContrast = 8030,
  kTipSaturation = 8031,
  kTipHue = 8032,
  kTipGamma = 8033,
  kTipGray = 8034,
  kTipNormalize = 8035,
  kTipEqualize = 8036,
  kTipSharpen = 8037,
  kTipNoiseReduce = 8038,
  kTipDeinterlaceBob = 8040,
  kTipDeinterlaceGreedy = 8041,
};

constexpr size_t kInfoTipSize = 1024;  // with its terminator
// Labels are cut to 63 bytes (the longest English one has 37).
constexpr size_t kInfoTipLabelSize = 64;

class CSettingList {
 public:
  // The most settings a user can add; loading a file adds as many as it holds.
  static constexpr size_t kMaxUserSettings = 16;

  size_t Count() const { return records_.size(); }
  bool IsFull() const { return records_.size() >= kMaxUserSettings; }
  const SettingRecord& At(size_t index) const { return records_.at(index); }
  const std::vector<SettingRecord>& Records() const { return records_; }

  // Appends a copy of the settings and of the list's nodes (none when the
  // list is null or empty).
  void Add(const std::string& name, const imgproc::CFilterList* filters, const imgproc::FilterSettings& settings);
  // Appends the record as it is (its filter list is taken over).
  void AddRecord(SettingRecord record);
  void RemoveAll() { records_.clear(); }
  bool RemoveAt(size_t index);
  bool Rename(size_t index, const std::string& name);
  // Every record replaced by those of a file that was read.
  void ReplaceAll(std::vector<SettingRecord> records) { records_ = std::move(records); }

 private:
  std::vector<SettingRecord> records_;
};

// The info tip of a record: its name, the five values with their labels,
// then a line for each switch that is on and for each filter node in order.
// label(id) gives the [ToolTip] text of a label id; each is cut to 63 bytes,
// and the whole tip to kInfoTipSize - 1 bytes.
std::string BuildSettingInfoTip(const SettingRecord& record, const std::function<std::string(unsigned)>& label);

}  // namespace enhancer
