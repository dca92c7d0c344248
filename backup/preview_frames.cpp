/*
 * Turns a slider position into a second of an event and gathers key frames from there for the
 * preview tiles. ReadPreviewFrames seeks once, then reads each group of four channels through one
 * shared buffer. Frames it keeps are copied out, since the next read reuses that buffer.
 */
#include "backup/preview_frames.h"

#include <algorithm>

#include "backup/backup_worker.h"

namespace backup {

int PreviewTileCount(int kind) { return kind == storage::kDiskKind3 ? 16 : 4; }

uint32_t PreviewSecond(uint32_t length, int slider) {
  if (length == 0) return 0;
  slider = std::clamp(slider, 0, kSliderRange);
  // The slider's far end would give length itself, one past the last second, hence the cap.
  return std::min<uint32_t>(length - 1, uint32_t(uint64_t(length) * uint64_t(slider) / kSliderRange));
}

bool PreviewSizeFits(int width, int height) {
  return width > 0 && height > 0 && width <= kPreviewMaxWidth && height <= kPreviewMaxHeight;
}

bool ReadPreviewFrames(storage::CDiskDatabase& db, uint32_t second, int tiles, std::array<PreviewFrame, 16>& out) {
  // Cleared before the seek, so a failed seek leaves no earlier frame marked present.
  for (PreviewFrame& f : out) f.present = false;
  if (!db.SeekToSecond(second)) return false;
  std::vector<uint8_t> buffer(kPayloadBytes);
  const int groups = std::max(1, std::min(tiles, 16) / 4);
  for (int g = 0; g < groups; ++g) {
    int wanted = 0;
    for (int i = 0; i < 4; ++i) wanted += db.HasVideo(4 * g + i) ? 1 : 0;
    // A few frames past the key frames of all four channels is enough; a
    // channel without a key frame there stays empty.
    for (int reads = 0; wanted > 0 && reads < 16; ++reads) {
      storage::FrameRequest req;
      req.buffer = buffer.data();
      req.capacity = buffer.size();
      req.keyOnly = true;
      storage::FrameResult res;
      if (db.ReadBackupFrame(4 * g, req, res) <= 0) break;
      PreviewFrame& f = out[size_t(4 * g + (res.channel & 3))];
      // Skipped frames still use up one of the 16 reads.
      if (f.present || !db.HasVideo(4 * g + (res.channel & 3)) || res.length <= kSmallestFrame) continue;
      f.present = true;
      f.data.assign(buffer.begin(), buffer.begin() + long(res.length));
      --wanted;
    }
  }
  return true;
}

}  // namespace backup
