// Starts the suite's other programs by their full path, with the path
// quoted as the command line, in their own folder.
#pragma once

#include <string>

namespace player {

// True when the program was started; otherwise *reason says why.
bool StartProgram(const std::string& path, std::string* reason);

}  // namespace player
