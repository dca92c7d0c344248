/*
 * Corrects the frame rate of a closed AVI file by overwriting two fields and leaving the rest
 * alone. It reads the start of the file, compares the tags and sizes there with the expected
 * layout, and writes nothing unless they all match.
 */
#include "player/shared/avi_rate_patch.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/endian.h"

namespace player {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The caller makes sure that four bytes can be read at offset.
bool TagAt(const uint8_t* bytes, size_t offset, const char* tag) { return std::memcmp(bytes + offset, tag, 4) == 0; }

// 136 bytes: everything up to and including the rate field. A shorter file is reported as
// kUnexpected.
constexpr size_t kHeaderBytes = kAviFirstStreamRateOffset + 4;

}  // namespace

const char* RatePatchResultText(RatePatchResult result) {
  switch (result) {
    case RatePatchResult::kPatched:
      return "frame rate written";
    case RatePatchResult::kBadRate:
      return "frame rate 0";
    case RatePatchResult::kNoFile:
      return "the file cannot be opened for writing";
    case RatePatchResult::kUnexpected:
      return "the file does not start with the expected AVI headers";
    case RatePatchResult::kWriteFailed:
      return "the frame rate could not be written";
  }
  return "unknown";
}

RatePatchResult PatchAviFrameRate(const std::string& path, uint32_t fps, uint32_t scale) {
  // The product is formed in 64 bits so that an overflow is seen. With scale 100 the highest
  // usable fps is 42,949,672.
  if (fps == 0 || uint64_t{fps} * scale > 0xFFFFFFFFu) return RatePatchResult::kBadRate;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r+b"));
  if (!file) return RatePatchResult::kNoFile;
  uint8_t head[kHeaderBytes];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) return RatePatchResult::kUnexpected;
  // The rate is written only where the headers say it is: a writer that put
  // anything else at byte 132 would otherwise get a corrupted file.
  const bool expected = TagAt(head, 0, "RIFF") && TagAt(head, 8, "AVI ") && TagAt(head, 12, "LIST") &&
                        TagAt(head, 20, "hdrl") && TagAt(head, 24, "avih") && base::LoadLe32(head + 28) == 56 &&
                        TagAt(head, 88, "LIST") && TagAt(head, 96, "strl") && TagAt(head, 100, "strh") &&
                        base::LoadLe32(head + 104) >= 28 && TagAt(head, 108, "vids") &&
                        base::LoadLe32(head + kAviFirstStreamScaleOffset) == scale;
  if (!expected) return RatePatchResult::kUnexpected;
  uint8_t rate[4];
  // Players divide rate by scale: 25 fps with scale 100 is stored as 2500.
  base::StoreLe32(rate, fps * scale);
  uint8_t period[4];
  // Adding half of fps rounds to the nearest microsecond: 15 fps gives 1,000,007 / 15 = 66,667,
  // where plain division would give 66,666.
  base::StoreLe32(period, (1000000u + fps / 2) / fps);
  // C requires a seek between reading and writing the same stream, so the first fseek is needed
  // whatever the position.
  if (std::fseek(file.get(), kAviFirstStreamRateOffset, SEEK_SET) != 0 || std::fwrite(rate, 1, 4, file.get()) != 4 ||
      std::fseek(file.get(), kAviMainFramePeriodOffset, SEEK_SET) != 0 || std::fwrite(period, 1, 4, file.get()) != 4) {
    return RatePatchResult::kWriteFailed;
  }
  // fwrite may only have filled the buffer. Flushing here brings a full disk to light, since the
  // result of the later fclose is dropped.
  if (std::fflush(file.get()) != 0) return RatePatchResult::kWriteFailed;
  return RatePatchResult::kPatched;
}

}  // namespace player
