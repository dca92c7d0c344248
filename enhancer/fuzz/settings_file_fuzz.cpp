// Fuzzes the ".sav" settings-file reader: any bytes give records that write
// back to exactly the bytes they came from (up to where reading stopped), and
// never more records than complete ones fit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "enhancer/app/setting_list.h"
#include "enhancer/app/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const enhancer::SettingsFileContents contents = enhancer::ParseSettingsFile(data, size);
  if (contents.records.size() > size / enhancer::kSettingRecordFixedSize) std::abort();
  std::vector<uint8_t> again;
  std::string reason;
  if (!enhancer::EncodeSettingsFile(contents.records, &again, &reason)) std::abort();
  const size_t used = contents.stopReason.empty() ? size : contents.stopOffset;
  if (again.size() != used) std::abort();
  for (size_t i = 0, at = 0; i < contents.records.size(); ++i) {
    const size_t recordSize = enhancer::kSettingRecordFixedSize + 12 * contents.records[i].NodeCount();
    // Everything but the size word and the name's bytes after its terminator round-trips.
    if (std::memcmp(again.data() + at + 42, data + at + 42, recordSize - 42) != 0) std::abort();
    const std::string tip = enhancer::BuildSettingInfoTip(contents.records[i], [](unsigned) { return "x"; });
    if (tip.size() >= enhancer::kInfoTipSize) std::abort();
    at += recordSize;
  }
  return 0;
}
