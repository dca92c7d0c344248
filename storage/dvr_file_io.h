// Small helpers over C file streams for record files: 64-bit positions, and
// the failure value when the stream is null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace storage {

// whence 0: position := offset (not negative); 1: move by offset from the
// current position; 2: position := offset from the end. 0 when done, -1 for
// a null stream, an unknown whence or a failed move.
int DvrFileSeek(FILE* file, int64_t offset, int whence);
// Bytes read; 0 for a null stream.
size_t DvrFileRead(void* buffer, size_t size, FILE* file);
// Current position; -1 for a null stream or on failure.
int64_t DvrFileGetPos(FILE* file);
// Closes a stream; nothing for null.
void DvrFileClose(FILE* file);
// Size of the file in bytes; -1 on failure (the position is kept).
int64_t DvrFileSize(FILE* file);

// Writes size bytes; returns the bytes written (0 for a null stream). Every
// record-file write goes through here, so tests can make a target "full".
size_t DvrFileWrite(const void* buffer, size_t size, FILE* file);
// Test seam: replaces the write of DvrFileWrite (null restores fwrite).
using DvrWriteFunction = size_t (*)(const void* buffer, size_t size, FILE* file);
void SetDvrWriteFunction(DvrWriteFunction function);

// Size of the file at path; -1 when it cannot be examined.
int64_t PathFileSize(const char* path);
bool PathExists(const char* path);
// Cuts the file at path to size bytes (never lengthens it); false on failure.
bool TruncateFileAt(const char* path, int64_t size);
// Creates every folder of path that does not exist yet; false when one cannot
// be made.
bool MakeDirectoryPath(const char* path);

}  // namespace storage
