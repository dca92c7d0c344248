// Which plug-in library the enhancer loads: the first name in the listing of
// its own folder that begins with the prefix ("PX_") and ends in ".DLL", both
// compared upper-cased; without one, "Pimora.dll".
#pragma once
#include <string>
#include <vector>

namespace enhancer {

constexpr char kPluginPrefix[] = "PX_";
constexpr char kDefaultPlugin[] = "Pimora.dll";

// Listing entries whose upper-cased name contains the upper-cased pattern,
// in listing order; "." and ".." are never entries (a drive's root lists
// neither, so nothing is passed over unexamined).
std::vector<std::string> FilterListing(const std::vector<std::string>& entries, const std::string& pattern);
// The chosen name, or empty when none qualifies.
std::string ChoosePluginName(const std::vector<std::string>& names, const std::string& prefix);

}  // namespace enhancer
