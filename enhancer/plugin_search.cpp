/*
 * Picks a plug-in name from a folder listing by upper-casing both sides of each comparison, while
 * the names returned keep their original spelling.
 */
#include "enhancer/plugin_search.h"

#include <cctype>

namespace enhancer {
namespace {

std::string Upper(const std::string& s) {
  std::string u = s;
  // The cast keeps bytes above 0x7F from reaching toupper as negative values, for which its
  // behaviour is undefined.
  for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

}  // namespace

std::vector<std::string> FilterListing(const std::vector<std::string>& entries, const std::string& pattern) {
  std::vector<std::string> out;
  const std::string wanted = Upper(pattern);
  for (const std::string& name : entries) {
    if (name == "." || name == "..") continue;
    if (Upper(name).find(wanted) != std::string::npos) out.push_back(name);
  }
  return out;
}

std::string ChoosePluginName(const std::vector<std::string>& names, const std::string& prefix) {
  const std::string p = Upper(prefix);
  static const std::string kSuffix = ".DLL";
  for (const std::string& name : names) {
    const std::string u = Upper(name);
    // Must come before the suffix test, whose subtraction would wrap on a shorter name. It also
    // stops prefix and suffix from overlapping: with "PX_" the shortest match has seven
    // characters.
    if (u.size() < p.size() + kSuffix.size()) continue;
    if (u.compare(0, p.size(), p) != 0) continue;
    if (u.compare(u.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) continue;
    return name;
  }
  return {};
}

}  // namespace enhancer
