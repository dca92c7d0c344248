/*
 * Reads INI text into an ordered list of sections, each with its ordered entries, and writes it
 * back. Parse builds the list line by line, and LoadFile and SaveFile wrap Parse and ToText with
 * file access. Lookups and edits go through FindSection and then a linear search of the entries,
 * both using EqualsNoCase. GetInt and WriteInt are built on the string calls of the store
 * interface.
 */
#include "framework/ini_document.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace framework {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(const std::string& s) {
  size_t begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = s.find_last_not_of(" \t\r\n");
  return s.substr(begin, end - begin + 1);
}

std::string Unquote(const std::string& s) {
  // The length test matters for a lone quote character, which is both front and back; it is
  // returned unchanged.
  if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '\'' && s.back() == '\''))) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

}  // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Reads an optional sign and the leading digits and ignores what follows: "+12abc" gives 12, while
// "-" and "abc" give the fallback.
int IIniStore::GetInt(const std::string& section, const std::string& key, int fallback) const {
  const std::string text = Trim(GetString(section, key));
  if (text.empty()) return fallback;
  size_t pos = 0;
  bool negative = false;
  if (text[pos] == '-' || text[pos] == '+') {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9') return fallback;
  long long value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    value = value * 10 + (text[pos] - '0');
    // Checked after each digit, so value itself cannot overflow. The limit applies before the
    // sign, so -2147483647 is the lowest number read and -2147483648 gives the fallback.
    if (value > 0x7fffffffLL) return fallback;  // out of range: not a usable number
  }
  return static_cast<int>(negative ? -value : value);
}

bool IIniStore::WriteInt(const std::string& section, const std::string& key, int value) {
  return WriteString(section, key, std::to_string(value));
}

IniDocument IniDocument::Parse(const std::string& text) {
  IniDocument doc;
  std::istringstream in(text);
  std::string line;
  // Points into doc.sections_, whose elements may move when a section is added, so it is set anew
  // at every header. While it is null, key lines are dropped.
  Section* current = nullptr;
  while (std::getline(in, line)) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == ';') continue;
    if (trimmed[0] == '[') {
      const size_t close = trimmed.find(']');
      // A missing bracket is tolerated: "[Main" and "[Main]" both give "Main".
      const std::string name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      // A section name that occurs again continues the earlier section, so names stay unique.
      current = doc.FindSection(name);
      if (!current) {
        doc.sections_.push_back({name, {}});
        current = &doc.sections_.back();
      }
      continue;
    }
    // The first '=' separates: "a=b=c" gives key "a" and value "b=c".
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos || !current) continue;
    const std::string key = Trim(trimmed.substr(0, eq));
    if (key.empty()) continue;
    bool replaced = false;
    for (Entry& e : current->entries) {
      if (EqualsNoCase(e.key, key)) {  // the first occurrence wins, later ones are ignored
        replaced = true;
        break;
      }
    }
    // Trimmed before unquoting, so spaces inside the quotes survive.
    if (!replaced) current->entries.push_back({key, Unquote(Trim(trimmed.substr(eq + 1)))});
  }
  return doc;
}

bool IniDocument::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *this = IniDocument();
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  *this = Parse(text.str());
  return true;
}

// Comments and blank lines of the parsed text are not stored, so they do not appear here.
std::string IniDocument::ToText() const {
  std::string text;
  for (const Section& s : sections_) {
    text += "[" + s.name + "]\r\n";
    for (const Entry& e : s.entries) text += e.key + "=" + e.value + "\r\n";
  }
  return text;
}

bool IniDocument::SaveFile(const std::string& path) const {
  // Binary, because ToText already ends lines with \r\n and text mode on Windows would add another
  // \r. Opening empties an existing file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string text = ToText();
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a write that fails only then still shows in the stream state
  // tested next.
  out.close();
  return static_cast<bool>(out);
}

const IniDocument::Section* IniDocument::FindSection(const std::string& name) const {
  for (const Section& s : sections_) {
    if (EqualsNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

IniDocument::Section* IniDocument::FindSection(const std::string& name) {
  return const_cast<Section*>(static_cast<const IniDocument*>(this)->FindSection(name));
}

std::string IniDocument::GetString(const std::string& section, const std::string& key,
                                   const std::string& fallback) const {
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) {
      if (EqualsNoCase(e.key, key)) return e.value;
    }
  }
  return fallback;
}

bool IniDocument::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // A line break in the value would be read back as a separate line, perhaps as another key or
  // section.
  if (key.empty() || value.find_first_of("\r\n") != std::string::npos) return false;
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (EqualsNoCase(e.key, key)) {
      // The entry keeps its place and the spelling of its key.
      e.value = value;
      return true;
    }
  }
  s->entries.push_back({key, value});
  return true;
}

bool IniDocument::DeleteKey(const std::string& section, const std::string& key) {
  if (Section* s = FindSection(section)) {
    for (auto it = s->entries.begin(); it != s->entries.end(); ++it) {
      if (EqualsNoCase(it->key, key)) {
        // Erasing invalidates the iterator, so the loop must end here. A key or section that does
        // not exist also counts as success.
        s->entries.erase(it);
        break;
      }
    }
  }
  return true;
}

// An unknown section and one without keys both give an empty list.
std::vector<std::string> IniDocument::GetKeys(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section)) {
    for (const Entry& e : s->entries) keys.push_back(e.key);
  }
  return keys;
}

std::vector<std::string> IniDocument::GetSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

}  // namespace framework
