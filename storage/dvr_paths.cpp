/*
 * Builds record paths from the outside in: day folder, channel folder, then file name, each step
 * extending the one before. It works on strings alone and does not look at the disk. Splitting
 * accepts both separators on any platform, while building uses the one given.
 */
#include "storage/dvr_paths.h"

#include <cstdio>

namespace storage {

std::string FormatDvrFileName(int year, int month, int day, int hour) {
  char name[64];
  // The widths pad with zeros, so hour 7 of 5 March 2024 gives "20240305-07.dvr" and names sort by
  // time.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d.dvr", year, month, day, hour);
  return name;
}

std::string BuildDvrDayFolder(const std::string& root, int year, int month, int day, char separator) {
  char part[64];
  std::snprintf(part, sizeof part, "%04d_%02d_%02d", year, month, day);
  return root + separator + part;
}

std::string BuildDvrFolder(const std::string& root, int channel, int year, int month, int day, char separator) {
  char part[32];
  std::snprintf(part, sizeof part, "Channel%02d", channel + 1);
  return BuildDvrDayFolder(root, year, month, day, separator) + separator + part;
}

std::string BuildDvrFilePath(const std::string& root, int channel, int year, int month, int day, int hour,
                             char separator) {
  return BuildDvrFolder(root, channel, year, month, day, separator) + separator +
         FormatDvrFileName(year, month, day, hour);
}

std::string FolderOfPath(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string MakeIndexPath(const std::string& dvrPath) {
  const size_t dot = dvrPath.find_last_of('.');
  const size_t sep = dvrPath.find_last_of("\\/");
  // A dot before the last separator belongs to a folder: "a.b/rec" becomes "a.b/rec.idx", while
  // "a.b/rec.dvr" becomes "a.b/rec.idx" through the line below.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return dvrPath + ".idx";
  return dvrPath.substr(0, dot + 1) + "idx";
}

}  // namespace storage
