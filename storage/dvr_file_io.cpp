/*
 * Gives record-file code one 64-bit interface to C streams and paths on Windows and POSIX. Seeks
 * and sizes share two platform wrappers, and relative moves become absolute positions first, so a
 * target before byte 0 is refused. The only shared state is the write hook, which DvrFileWrite
 * consults before falling back to fwrite.
 */
#include "storage/dvr_file_io.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <string>
#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace storage {

namespace {

// Atomic, so the hook can be swapped while another thread writes.
std::atomic<DvrWriteFunction> g_writeFunction{nullptr};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

int Seek64(FILE* f, int64_t offset, int origin) {
#ifdef _WIN32
  return _fseeki64(f, offset, origin);
#else
  return fseeko(f, off_t(offset), origin);
#endif
}
int64_t Tell64(FILE* f) {
#ifdef _WIN32
  return _ftelli64(f);
#else
  return int64_t(ftello(f));
#endif
}
}  // namespace

int DvrFileSeek(FILE* file, int64_t offset, int whence) {
  if (!file) return -1;
  switch (whence) {
    case 0:
      return offset < 0 ? -1 : (Seek64(file, offset, SEEK_SET) == 0 ? 0 : -1);
    case 1: {
      const int64_t now = Tell64(file);
      if (now < 0 || now + offset < 0) return -1;
      return Seek64(file, now + offset, SEEK_SET) == 0 ? 0 : -1;
    }
    case 2: {
      // Offsets here are usually negative: with 1000 bytes, -4 leads to 996 and -1001 is refused.
      const int64_t size = DvrFileSize(file);
      if (size < 0 || size + offset < 0) return -1;
      return Seek64(file, size + offset, SEEK_SET) == 0 ? 0 : -1;
    }
    default:
      return -1;
  }
}

size_t DvrFileRead(void* buffer, size_t size, FILE* file) {
  if (!file || !buffer) return 0;
  return std::fread(buffer, 1, size, file);
}

int64_t DvrFileGetPos(FILE* file) {
  if (!file) return -1;
  return Tell64(file);
}

void DvrFileClose(FILE* file) {
  if (file) std::fclose(file);
}

int64_t DvrFileSize(FILE* file) {
  if (!file) return -1;
  const int64_t now = Tell64(file);
  // Measuring moves the stream to its end and back, so no other thread may use the same stream
  // meanwhile.
  if (now < 0 || Seek64(file, 0, SEEK_END) != 0) return -1;
  const int64_t size = Tell64(file);
  Seek64(file, now, SEEK_SET);
  return size;
}

size_t DvrFileWrite(const void* buffer, size_t size, FILE* file) {
  if (!file || !buffer) return 0;
  // Returns before the hook is consulted, so a replacement is not called for empty writes.
  if (size == 0) return 0;
  // Loaded once, so the pointer tested is the pointer called.
  const DvrWriteFunction function = g_writeFunction.load();
  if (function) return function(buffer, size, file);
  return std::fwrite(buffer, 1, size, file);
}

void SetDvrWriteFunction(DvrWriteFunction function) { g_writeFunction.store(function); }

int64_t PathFileSize(const char* path) {
#ifdef _WIN32
  struct _stati64 st;
  if (_stati64(path, &st) != 0) return -1;
#else
  struct stat st;
  if (::stat(path, &st) != 0) return -1;
#endif
  return int64_t(st.st_size);
}

bool PathExists(const char* path) {
#ifdef _WIN32
  struct _stati64 st;
  return _stati64(path, &st) == 0;
#else
  struct stat st;
  return ::stat(path, &st) == 0;
#endif
}

bool TruncateFileAt(const char* path, int64_t size) {
  const int64_t now = PathFileSize(path);
  if (now < 0 || size < 0) return false;
  // An equal or larger size counts as done and leaves the file untouched.
  if (size >= now) return true;
#ifdef _WIN32
  // This mode neither creates the file nor empties it on opening.
  FILE* f = std::fopen(path, "r+b");
  if (!f) return false;
  const bool ok = _chsize_s(_fileno(f), size) == 0;
  std::fclose(f);
  return ok;
#else
  return ::truncate(path, off_t(size)) == 0;
#endif
}

bool MakeDirectoryPath(const char* path) {
  const std::string p = path ? path : "";
  if (p.empty()) return false;
  // Every prefix that ends before a separator, then the whole path; the root
  // ("C:\\", "/", "\\\\server\\share") is never made.
  size_t from = 1;
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    // A UNC path: skip the server and share names.
    size_t n = p.find_first_of("/\\", 2);
    if (n != std::string::npos) n = p.find_first_of("/\\", n + 1);
    from = n == std::string::npos ? p.size() : n + 1;
  }
  for (size_t i = from; i <= p.size(); ++i) {
    // For "/a/b" the prefixes tried are "/a" and "/a/b"; starting at 1 skips the root.
    if (i < p.size() && !IsSeparator(p[i])) continue;
    const std::string prefix = p.substr(0, i);
    // "C:" names a drive, not a folder that could be made.
    if (prefix.empty() || (prefix.size() == 2 && prefix[1] == ':')) continue;
    if (PathExists(prefix.c_str())) continue;
#ifdef _WIN32
    const int rc = _mkdir(prefix.c_str());
#else
    const int rc = ::mkdir(prefix.c_str(), 0777);
#endif
    // Another process may make the folder between the existence test and this call, so EEXIST is
    // not a failure.
    if (rc != 0 && errno != EEXIST) return false;
  }
  return PathExists(p.c_str());
}

}  // namespace storage
