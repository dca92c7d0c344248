// The skin resource library beside the program ("QNRes.dll" for the enhancer
// and the plug-in, "ZRRes.dll" for the stabiliser): loaded by full path, its
// module handle given to every bitmap lookup.
#pragma once
#include <windows.h>

#include <string>

#include "enhancer/lang_table.h"

namespace enhancer {

constexpr const char* kEnhancerSkinLibrary = "QNRes.dll";
constexpr const char* kStabilizerSkinLibrary = "ZRRes.dll";

// Loads "<folder><name>" (folder empty: the running program's folder). On
// failure returns nullptr and, in message, the text the program shows: the
// language file's [Message] IDS_MSG_FILENOTFOUND, else string resource
// resourceId, else "%s is not found!", with the library's name for %s.
HMODULE LoadSkinLibrary(const char* name, CLangTable& lang, unsigned resourceId, std::string* message,
                        const std::string& folder = {});

// Puts value where the text has its first "%s"; other '%' stay as they are,
// so a language file's text never drives a format.
std::string FillPlaceholder(const std::string& text, const std::string& value);

}  // namespace enhancer
