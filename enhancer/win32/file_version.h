// File versions read from version resources, for the About boxes.
#pragma once
#include <windows.h>

#include <string>

namespace enhancer {

// The 52-byte fixed file-version record of path's version resource; all
// zero when the file has none (or does not exist). False in that case.
bool ReadFixedFileInfo(VS_FIXEDFILEINFO* out, const std::string& path);
// "%d.%d.%d.%d" of the record's file version.
std::string VersionText(const VS_FIXEDFILEINFO& info);

}  // namespace enhancer
