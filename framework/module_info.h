#pragma once
// Where the running code lives: its module and that module's folder.
#include <windows.h>

#include <string>

namespace framework {

// The module (program or DLL) this code is linked into: every module links
// the class library statically, so this names the caller's own module.
HMODULE CurrentModule();
// Full path of a module's file, of any length.
std::string ModuleFileName(HMODULE module);
// Folder of a module's file, without a trailing backslash.
std::string ModuleFolder(HMODULE module);

}  // namespace framework
