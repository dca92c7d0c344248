#include "storage/dvr_file_io.h"

namespace storage {

namespace {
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
  if (now < 0 || Seek64(file, 0, SEEK_END) != 0) return -1;
  const int64_t size = Tell64(file);
  Seek64(file, now, SEEK_SET);
  return size;
}

}  // namespace storage
