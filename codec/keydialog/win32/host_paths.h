#pragma once
// Folders the library works with: the program that loaded it (key store,
// language files) and the library's own folder (the codec dispatcher).
#include <string>

namespace keydialog {

// Folder of the program that loaded the library, without trailing backslash.
std::string HostFolder();
// Folder of this library's own file.
std::string LibraryFolder();
// "<host folder>\cryption.ini".
std::string KeyStorePath();

}  // namespace keydialog
