#pragma once
// An INI document held in memory: parsed from text, edited, written back.
// Section and key names compare without regard to ASCII case, as the
// platform's profile functions do; the order of sections and keys is kept.
#include <string>
#include <vector>

#include "framework/ini_store.h"

namespace framework {

class IniDocument : public IIniStore {
 public:
  IniDocument() = default;

  // Parses INI text: "[section]" lines, "key=value" lines, ';' comments.
  // Values are trimmed of surrounding spaces and one pair of enclosing quotes.
  static IniDocument Parse(const std::string& text);
  // Loads a file; a missing or unreadable file gives an empty document and false.
  bool LoadFile(const std::string& path);
  // Writes the document back; false when the file cannot be written whole.
  bool SaveFile(const std::string& path) const;
  std::string ToText() const;

  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& fallback = {}) const override;
  bool WriteString(const std::string& section, const std::string& key, const std::string& value) override;
  bool DeleteKey(const std::string& section, const std::string& key) override;
  std::vector<std::string> GetKeys(const std::string& section) const override;
  std::vector<std::string> GetSections() const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(const std::string& name) const;
  Section* FindSection(const std::string& name);

  std::vector<Section> sections_;
};

// ASCII case-insensitive equality, independent of the locale.
bool EqualsNoCase(const std::string& a, const std::string& b);

}  // namespace framework
