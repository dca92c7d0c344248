/*
 * Turns setting records into the bytes of a settings file and back. Encoding appends record after
 * record to one buffer and empties it again when any of them cannot be stored. Parsing walks the
 * bytes with an offset that moves only past complete records, so what came before a bad spot is
 * kept. Both directions rely on the same offsets 4, 42 and 78 and have to change together.
 */
#include "enhancer/app/settings_file.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"

namespace enhancer {

SettingRecord::SettingRecord(const std::string& text, const imgproc::FilterSettings& values,
                             const imgproc::CFilterList* list)
    : settings(values) {
  SetName(text);
  // An empty list becomes null, the same state as no list at all; otherwise the record owns a list
  // of its own.
  if (list != nullptr && list->Size() > 0) filters = std::make_unique<imgproc::CFilterList>(list->Nodes());
}

SettingRecord SettingRecord::Copy() const { return SettingRecord(name, settings, filters.get()); }

void SettingRecord::SetName(const std::string& text) {
  // Clearing the whole field first keeps the tail of a longer old name out of the file, where all
  // 38 bytes are written.
  std::memset(name, 0, sizeof name);
  std::memcpy(name, text.data(), std::min(text.size(), kSettingNameSize - 1));
}

bool AppendSettingRecord(const SettingRecord& record, std::vector<uint8_t>* out) {
  const size_t n = record.NodeCount();
  if (n > static_cast<size_t>(kMaxSettingNodes)) return false;
  const size_t size = kSettingRecordFixedSize + kSettingNodeSize * n;
  const size_t at = out->size();
  out->resize(at + size, 0);
  // Taken after the resize, which may move the buffer.
  uint8_t* p = out->data() + at;
  base::StoreLe32(p, static_cast<uint32_t>(size));
  std::memcpy(p + 4, record.name, kSettingNameSize);
  const auto settings = imgproc::EncodeSettings(record.settings);
  std::memcpy(p + 42, settings.data(), settings.size());
  base::StoreLe32(p + 78, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const auto node = imgproc::EncodeFilterNode(record.filters->Nodes()[i]);
    std::memcpy(p + kSettingRecordFixedSize + i * kSettingNodeSize, node.data(), node.size());
  }
  return true;
}

bool EncodeSettingsFile(const std::vector<SettingRecord>& records, std::vector<uint8_t>* out, std::string* reason) {
  out->clear();
  for (size_t i = 0; i < records.size(); ++i) {
    if (!AppendSettingRecord(records[i], out)) {
      if (reason) {
        *reason = "setting " + std::to_string(i + 1) + " has " + std::to_string(records[i].NodeCount()) +
                  " filters; a settings file holds at most 15 per setting";
      }
      out->clear();
      return false;
    }
  }
  return true;
}

SettingsFileContents ParseSettingsFile(const uint8_t* data, size_t size) {
  SettingsFileContents result;
  size_t at = 0;
  // Null data counts as an empty file: no records and no stop reason.
  if (data == nullptr) size = 0;
  // The offset never passes the size, so this unsigned subtraction cannot wrap.
  while (size - at >= kSettingRecordFixedSize) {
    const uint8_t* p = data + at;
    // Read as signed, so a stored FFFFFFFF is -1 and is refused below.
    const int32_t n = static_cast<int32_t>(base::LoadLe32(p + 78));
    if (n < 0 || n > kMaxSettingNodes) {
      result.stopReason = "node count " + std::to_string(n) + " outside 0..15";
      result.stopOffset = at;
      return result;
    }
    const size_t nodesBytes = kSettingNodeSize * static_cast<size_t>(n);
    // With 100 bytes left and n = 2, the 18 bytes after the fixed part are fewer than the 24
    // needed, so reading stops.
    if (size - at - kSettingRecordFixedSize < nodesBytes) {
      result.stopReason = "filter nodes run past the end of the file";
      result.stopOffset = at;
      return result;
    }
    SettingRecord record;
    // The stored name may fill all 38 bytes: the last one is always the terminator here.
    std::memcpy(record.name, p + 4, kSettingNameSize - 1);
    record.name[kSettingNameSize - 1] = 0;
    record.settings = imgproc::DecodeSettings(p + 42);
    if (n > 0) {
      std::vector<imgproc::FilterNode> nodes;
      nodes.reserve(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        nodes.push_back(imgproc::DecodeFilterNode(p + kSettingRecordFixedSize + kSettingNodeSize * i));
      }
      record.filters = std::make_unique<imgproc::CFilterList>(std::move(nodes));
    }
    result.records.push_back(std::move(record));
    at += kSettingRecordFixedSize + nodesBytes;
  }
  if (at < size) {
    result.stopReason = "record cut short (" + std::to_string(size - at) + " bytes left)";
    result.stopOffset = at;
  }
  return result;
}

std::string ShownSettingName(const std::string& name) {
  // A name of 20 bytes is shown as 16 + 3 = 19.
  if (name.size() < 20) return name;
  return name.substr(0, 16) + "...";
}

}  // namespace enhancer
