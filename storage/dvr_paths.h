// Paths of hourly record files: "<root>\YYYY_MM_DD\ChannelNN\YYYYMMDD-HH.dvr"
// with the .idx beside it. The separator is the platform's ('\' in the
// Windows build, '/' natively) unless given.
#pragma once
#include <string>

namespace storage {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// "YYYYMMDD-HH.dvr"
std::string FormatDvrFileName(int year, int month, int day, int hour);
// Folder "<root>\YYYY_MM_DD\ChannelNN" for channel 0..15 (NN = channel + 1).
std::string BuildDvrFolder(const std::string& root, int channel, int year, int month, int day,
                           char separator = kPathSeparator);
// Day folder "<root>\YYYY_MM_DD".
std::string BuildDvrDayFolder(const std::string& root, int year, int month, int day, char separator = kPathSeparator);
// Full .dvr path of channel 0..15 for an hour.
std::string BuildDvrFilePath(const std::string& root, int channel, int year, int month, int day, int hour,
                             char separator = kPathSeparator);
// The path with everything after its last '.' replaced by "idx" ("idx" appended
// with a '.' when the file name has no dot).
std::string MakeIndexPath(const std::string& dvrPath);
// Everything before the last path separator ('\' or '/'); empty when none.
std::string FolderOfPath(const std::string& path);

}  // namespace storage
