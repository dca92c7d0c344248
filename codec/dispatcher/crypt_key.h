// Password to the two 32-bit key words of an encrypted stream.
#pragma once

namespace orv {

// Key word 2 as the result, key word 1 through word1. The words are made of
// bytes of the MD5 digest of the password (without its terminator). An
// empty password returns 0 and leaves *word1 as it was (no key).
int DeriveKeyWords(const char* password, int* word1);

}  // namespace orv
