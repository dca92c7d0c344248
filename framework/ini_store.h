#pragma once
// Key/value settings grouped in sections, as INI files hold them. Programs
// read and write their settings through this interface so that tests can put
// an in-memory document where the program would use a file.
#include <string>
#include <vector>

namespace framework {

class IIniStore {
 public:
  virtual ~IIniStore() = default;

  // Returns the value of key in section, or fallback when either is missing.
  virtual std::string GetString(const std::string& section, const std::string& key,
                                const std::string& fallback = {}) const = 0;
  // Writes (or replaces) a value; returns false when it could not be stored.
  virtual bool WriteString(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Removes one key; removing a missing key succeeds.
  virtual bool DeleteKey(const std::string& section, const std::string& key) = 0;
  // Keys of a section in file order (empty when the section is missing).
  virtual std::vector<std::string> GetKeys(const std::string& section) const = 0;

  // Integer reading with the platform's rules: leading decimal digits after
  // optional spaces and sign; anything else gives fallback.
  int GetInt(const std::string& section, const std::string& key, int fallback) const;
  bool WriteInt(const std::string& section, const std::string& key, int value);
};

}  // namespace framework
