#pragma once
// IIniStore over one INI file through the platform's private-profile
// functions, the way the programs keep their settings files.
#include <string>
#include <vector>

#include "framework/ini_store.h"

namespace framework {

class PrivateProfileIni : public IIniStore {
 public:
  explicit PrivateProfileIni(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  // Values of any length are read whole: the buffer grows until the value fits.
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& fallback = {}) const override;
  bool WriteString(const std::string& section, const std::string& key, const std::string& value) override;
  bool DeleteKey(const std::string& section, const std::string& key) override;
  std::vector<std::string> GetKeys(const std::string& section) const override;

 private:
  std::string path_;
};

}  // namespace framework
