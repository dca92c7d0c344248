// The password dialogs' reader of language texts. It reads the common
// language-file format with its own rules:
//  - lines are read 254 characters at a time;
//  - the key is matched as a bare, case-insensitive prefix of the line (no '='
//    needed, so key IDOK also matches a line beginning IDOKAY);
//  - only the first backslash-n pair of the text becomes a blank and a line
//    feed;
//  - that replacement also runs on the caller's default text when the file
//    ends inside the section without the key.
#pragma once
#include <cstddef>
#include <cstdio>

namespace keydialog {

// Looks section/key up in the open file. `text` holds the caller's default
// text on entry; on a find it receives the quoted value, cut to
// capacity - 1 characters. Returns text.
char* LookupCryptText(std::FILE* file, const char* section, const char* key, char* text, std::size_t capacity);

// The same on the file at path; a file that cannot be opened leaves the text.
char* LookupCryptTextInFile(const char* path, const char* section, const char* key, char* text, std::size_t capacity);

}  // namespace keydialog
