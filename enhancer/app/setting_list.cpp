/*
 * Keeps an ordered list of named filter settings, addressed by index, and builds the text
 * describing one record. Rename and removal report a bad index by returning false and change
 * nothing.
 */
#include "enhancer/app/setting_list.h"

#include <cstdio>

namespace enhancer {

void CSettingList::Add(const std::string& name, const imgproc::CFilterList* filters,
                       const imgproc::FilterSettings& settings) {
  records_.emplace_back(name, settings, filters);
}

void CSettingList::AddRecord(SettingRecord record) { records_.push_back(std::move(record)); }

// Records after the removed one move down by one, so indexes held elsewhere must be updated.
bool CSettingList::RemoveAt(size_t index) {
  if (index >= records_.size()) return false;
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool CSettingList::Rename(size_t index, const std::string& name) {
  if (index >= records_.size()) return false;
  records_[index].SetName(name);
  return true;
}

// Labels come from the callback by id and are cut to kInfoTipLabelSize - 1 bytes; without a
// callback they are empty.
std::string BuildSettingInfoTip(const SettingRecord& record, const std::function<std::string(unsigned)>& label) {
  auto text = [&](unsigned id) {
    std::string s = label ? label(id) : std::string();
    if (s.size() > kInfoTipLabelSize - 1) s.resize(kInfoTipLabelSize - 1);
    return s;
  };
  const imgproc::FilterSettings& s = record.settings;
  char head[kInfoTipSize];
  // Gamma is stored in tenths, so 12 shows as 1.2. Output too long for the buffer is cut, still
  // terminated.
  std::snprintf(head, sizeof head, "%s\n%s: %d\n%s: %d\n%s: %d\n%s: %d\n%s: %.1f\n", record.name,
                text(kTipBrightness).c_str(), s.brightness, text(kTipContrast).c_str(), s.contrast,
                text(kTipSaturation).c_str(), s.saturation, text(kTipHue).c_str(), s.hue, text(kTipGamma).c_str(),
                s.gamma * 0.1);
  std::string tip = head;
  auto line = [&](unsigned id) { tip += text(id) + "\n"; };
  if (s.gray) line(kTipGray);
  if (s.normalize) line(kTipNormalize);
  if (s.equalize) line(kTipEqualize);
  if (s.deinterlaceMode == 1) line(kTipDeinterlaceBob);
  if (s.deinterlaceMode == 2) line(kTipDeinterlaceGreedy);
  if (record.filters) {
    // Every matching node adds a line, so a filter listed twice appears twice.
    for (const imgproc::FilterNode& node : record.filters->Nodes()) {
      if (node.type == imgproc::kFilterSharpen) line(kTipSharpen);
      if (node.type == imgproc::kFilterNoiseReduce) line(kTipNoiseReduce);
    }
  }
  // The lines appended after the head can exceed the limit, so the total is cut again.
  if (tip.size() > kInfoTipSize - 1) tip.resize(kInfoTipSize - 1);
  return tip;
}

}  // namespace enhancer
