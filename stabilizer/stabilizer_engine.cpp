/*
 * Measures a file's frames into minute slots, smooths each slot's path and warps frames with the
 * resulting matrices. A frame's time is turned into a slot and key; measured or cache-loaded
 * records go into flat arrays divided by slot, SmoothSlot derives matrices from them, and
 * StabilizeFrame finds its matrix again by time. File times and frame size have to be set before a
 * range is given and its frames are fed in time order. The analysed and smoothed flags say which
 * data may be used, and each slot's lock covers its replacement.
 */
#include "stabilizer/stabilizer_engine.h"

#include <algorithm>
#include <cstring>

namespace stabilizer {

// AnalyseFrame's kSlotSmoothed has the same value as kNotAnalysed (-100) and would get that text,
// so its callers must test for it first. Progress, delays and kSlotComplete give an empty string.
const char* StabResultText(int result) {
  switch (result) {
    case kNotAnalysed:
      return "the frame's minute is not analysed";
    case kNotSmoothed:
      return "the frame's minute is analysed but not smoothed";
    case kRangeInvalid:
      return "the analysis range ends before it starts or spans two minutes";
    case kSlotFull:
      return "the minute holds more frames than can be analysed (over 40 a second)";
    case kFrameRefused:
      return "the frame lies outside the file's first two hours or the range being analysed";
    case kWrongFrameSize:
      return "the frame's size differs from the file's";
    case kNotInitialised:
      return "the analysis is not set up for a file";
    default:
      return "";
  }
}

CStabilizerEngine::CStabilizerEngine(std::string cacheFolder)
    : cache_(std::move(cacheFolder)),
      keys_(size_t(kSlotCount) * kMaxFramesPerSlot),
      records_(size_t(kSlotCount) * kMaxFramesPerSlot),
      ticks_(size_t(kSlotCount) * kMaxFramesPerSlot, 0) {}

CStabilizerEngine::~CStabilizerEngine() { ReleaseBuffers(); }

void CStabilizerEngine::ClearSlots() {
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& s = slots_[size_t(i)];
    std::lock_guard<std::mutex> hold(s.lock);
    s.analysed.store(0, std::memory_order_release);
    s.smoothed.store(0, std::memory_order_release);
    // Nothing past a slot's count is ever read; clear what it held.
    std::fill(keys_.begin() + At(i, 0), keys_.begin() + At(i, s.count), FrameKey{});
    std::fill(records_.begin() + At(i, 0), records_.begin() + At(i, s.count), MotionRecord{0, 0, 0, 0});
    std::fill(ticks_.begin() + At(i, 0), ticks_.begin() + At(i, s.count), 0);
    // Reset after the fills above, which need the old count as their end.
    s.count = 0;
    s.gaveUp = false;
    s.matrices.clear();
    s.corrections.clear();
  }
  // The next frame analysed then starts at position 0 instead of being measured against a frame
  // from before the clearing.
  running_ = 0;
}

int CStabilizerEngine::OpenAnalysisCache(const std::string& sourcePath, std::string* reason) {
  const AnalysisCache::OpenResult r = cache_.Open(sourcePath, reason);
  // Returns before anything is cleared, so slots already analysed for this file stay usable.
  if (r == AnalysisCache::kSameFile) return 0;
  // The old file's times go with the old clock; SetTimeRange with whole set must follow before a
  // range is given.
  clock_ = SlotClock();
  ClearSlots();
  return r == AnalysisCache::kFound ? 1 : 0;
}

void CStabilizerEngine::SetTimeRange(const storage::FileTime& t1, const storage::FileTime& t2, bool whole) {
  if (whole) {
    clock_.SetFileTimes(t1, t2);
    return;
  }
  // The keys depend on the file times held by the clock, so the whole-file call has to come first.
  rangeStart_ = clock_.KeyOf(t1);
  rangeEnd_ = clock_.KeyOf(t2);
  rangeStartTicks_ = t1.Ticks();
  rangeEndTicks_ = t2.Ticks();
  running_ = 0;
  rangeFull_ = false;
}

bool CStabilizerEngine::InitAnalysis(int width, int height, std::string* reason) {
  ReleaseBuffers();
  // The slots are emptied even when Init then refuses the size.
  ClearSlots();
  return analyzer_.Init(width, height, reason);
}

void CStabilizerEngine::ReleaseBuffers() { analyzer_.Release(); }

int CStabilizerEngine::AnalyseFrame(const StabFrame& frame) {
  if (!analyzer_.Ready() || !clock_.HasFileTimes()) return kNotInitialised;
  if (frame.width != analyzer_.Width() || frame.height != analyzer_.Height() || frame.source == nullptr) {
    return kWrongFrameSize;
  }
  const FrameKey key = clock_.KeyOf(frame.time);
  if (key.slot < 0) return kFrameRefused;
  Slot& slot = slots_[size_t(key.slot)];
  // Keys and records are written below without the slot's lock. That works because this check
  // keeps the writes off slots already published to readers.
  if (slot.analysed.load(std::memory_order_acquire)) {
    return slot.smoothed.load(std::memory_order_acquire) ? kSlotSmoothed : kNotSmoothed;
  }
  if (rangeEndTicks_ < rangeStartTicks_ || rangeStart_.slot != rangeEnd_.slot) return kRangeInvalid;
  const uint64_t t = frame.time.Ticks();
  if (key.slot != rangeStart_.slot || t < rangeStartTicks_ || t > rangeEndTicks_) return kFrameRefused;

  // The range's first frame (or the first one seen) only fills the pyramids.
  if (t == rangeStartTicks_) rangeFull_ = false;
  // After an overflow the rest of the range is refused, until its first frame comes again or
  // SetTimeRange sets a new range.
  if (rangeFull_) return kSlotFull;
  // When the exact first frame of the range is not delivered, running_ is still 0 and the first
  // frame that does arrive takes its place.
  const bool starts = t == rangeStartTicks_ || running_ == 0;
  if (starts) running_ = 0;
  // Positions 0 to 2399 fit; frame 2401 of a range ends up here.
  if (running_ >= kMaxFramesPerSlot) {
    // Refused until the range starts again: a slot never holds part of a minute.
    running_ = 0;
    rangeFull_ = true;
    return kSlotFull;
  }
  const size_t at = At(key.slot, running_);
  keys_[at] = key;
  ticks_[at] = t;
  // Even and odd positions alternate between two buffers: frame 5 is loaded into buffer 1 while
  // frame 4 is still in buffer 0 to be measured against.
  analyzer_.LoadFrame(frame.source, running_ & 1);
  // A starting frame has no predecessor, so it gets the neutral record: no shift, no turn, zoom 1.
  records_[at] = starts ? MotionRecord{} : analyzer_.Measure(running_ & 1);
  ++running_;

  if (t >= rangeEndTicks_) {
    {
      std::lock_guard<std::mutex> hold(slot.lock);
      slot.count = running_;
      // Stored last, with release: a reader that sees the flag also sees the count, keys and
      // records written before it.
      slot.analysed.store(1, std::memory_order_release);
    }
    running_ = 0;
    // Saving follows publication, so a failed cache write leaves the slot usable and is reported
    // through CacheProblem.
    SaveSlotRecord(key.slot);
    return kSlotComplete;
  }
  const uint64_t span = rangeEndTicks_ - rangeStartTicks_;
  if (span == 0) return 99;
  // A frame 15 s into a 60 s range gives 25. The time is below the range's end here, so 100 stays
  // reserved for kSlotComplete.
  const int progress = int((t - rangeStartTicks_) * 100 / span);
  return progress > 99 ? 99 : progress;
}

void CStabilizerEngine::SaveSlotRecord(int slot) {
  if (!cache_.IsOpen()) return;
  SlotRecordData data;
  const int n = slots_[size_t(slot)].count;
  data.header = SlotHeader{slot, n, int32_t(n * kSlotFrameBytes)};
  data.keys.assign(keys_.begin() + At(slot, 0), keys_.begin() + At(slot, n));
  data.records.assign(records_.begin() + At(slot, 0), records_.begin() + At(slot, n));
  std::string reason;
  // Keeps RewindCache out during the write. It is released before problemLock_ is taken, so the
  // two locks are not held together.
  std::unique_lock<std::mutex> holdCache(cacheLock_);
  const bool written = cache_.Append(data, &reason);
  holdCache.unlock();
  if (!written) {
    std::lock_guard<std::mutex> holdProblem(problemLock_);
    cacheProblem_ = reason;
  }
}

int CStabilizerEngine::LoadSlotRecord(std::string* reason) {
  SlotRecordData data;
  std::unique_lock<std::mutex> hold(cacheLock_);
  const AnalysisCache::ReadResult r = cache_.ReadNext(&data, reason);
  hold.unlock();
  // Any other outcome is passed on as its number, with no slot changed.
  if (r != AnalysisCache::kLoaded) return r;
  const int s = data.header.slot;
  const int n = data.header.count;
  Slot& slot = slots_[size_t(s)];
  {
    std::lock_guard<std::mutex> hold(slot.lock);
    // Exact frame times stay when the record is the one analysed here.
    const bool same = slot.analysed.load(std::memory_order_acquire) && slot.count == n &&
                      std::equal(data.keys.begin(), data.keys.end(), keys_.begin() + At(s, 0));
    // Must come after the comparison above, which needs the old keys.
    std::copy(data.keys.begin(), data.keys.end(), keys_.begin() + At(s, 0));
    std::copy(data.records.begin(), data.records.end(), records_.begin() + At(s, 0));
    // Zero marks an exact time as unknown; FindIndexLocked then tells frames with equal keys apart
    // by their rank within the 25 ms.
    if (!same) std::fill(ticks_.begin() + At(s, 0), ticks_.begin() + At(s, n), 0);
    slot.count = n;
    slot.analysed.store(1, std::memory_order_release);
  }
  // The load has overwritten whatever part of this slot was being measured, so counting starts
  // over.
  if (rangeStart_.slot == s) running_ = 0;
  // Called after the block above has released the slot's lock, because SmoothSlot takes the same
  // non-recursive mutex. Its result is not passed on: kSlotComplete means loaded, even if
  // smoothing gave up.
  SmoothSlot(s);
  return kSlotComplete;
}

int CStabilizerEngine::SmoothSlot(int s) {
  if (!ValidSlot(s) || !analyzer_.Ready()) return kSmoothNothing;
  Slot& slot = slots_[size_t(s)];
  if (!slot.analysed.load(std::memory_order_acquire)) return kSmoothNothing;
  const int n = slot.count;
  if (n <= 0) return kSmoothNothing;
  // Read before the level, while SetSmoothness writes the level first. A new generation seen here
  // therefore comes with the new level; the opposite order could pair an old level with a new
  // generation and mark an outdated path as current.
  const uint32_t generation = smoothGeneration_.load(std::memory_order_acquire);
  const int level = level_.load(std::memory_order_acquire);
  // Runs without the slot's lock so that playback is not held up; the records are replaced only on
  // the analysis thread, which is this one.
  SlotPath path = SmoothSlotPath(&records_[At(s, 0)], n, analyzer_.Width(), analyzer_.Height(), level);
  std::lock_guard<std::mutex> hold(slot.lock);
  // Swapping keeps the lock short. The old vectors are freed with path, which outlives the lock
  // guard.
  slot.matrices.swap(path.matrices);
  slot.corrections.swap(path.corrections);
  // A slot that gave up still gets its matrices and can be marked smoothed, so playback does not
  // wait for it.
  slot.gaveUp = !path.smoothed;
  // A smoothness change while this ran leaves the slot for the next round.
  if (smoothGeneration_.load(std::memory_order_acquire) == generation) {
    slot.smoothed.store(1, std::memory_order_release);
  }
  return path.smoothed ? kSmoothDone : kSmoothGaveUp;
}

int CStabilizerEngine::SetSmoothness(int level) {
  if (level < 0 || level >= kSmoothnessLevels) return -1;
  if (level == level_.load(std::memory_order_acquire)) return 1;
  // Level, then generation, then flags: SmoothSlot depends on the first two being written in this
  // order.
  level_.store(level, std::memory_order_release);
  smoothGeneration_.fetch_add(1, std::memory_order_acq_rel);
  // The old matrices stay stored, but StabilizeFrame answers kNotSmoothed until the slot has been
  // smoothed again.
  for (Slot& s : slots_) s.smoothed.store(0, std::memory_order_release);
  return 0;
}

void CStabilizerEngine::RewindCache() {
  std::lock_guard<std::mutex> hold(cacheLock_);
  cache_.Rewind();
}

bool CStabilizerEngine::HasUnsmoothedSlot() const {
  for (const Slot& s : slots_) {
    if (s.analysed.load(std::memory_order_acquire) && !s.smoothed.load(std::memory_order_acquire)) return true;
  }
  return false;
}

bool CStabilizerEngine::AllMinutesAnalysed(const storage::FileTime& t1, const storage::FileTime& t2) const {
  return clock_.AllMinutesAnalysed(t1, t2, [this](int slot) { return IsSlotAnalysed(slot); });
}

// The caller holds the slot's lock. An exact time match wins; otherwise frames with the same
// second and tick are told apart by rank.
int CStabilizerEngine::FindIndexLocked(int s, const FrameKey& key, uint64_t ticks) const {
  const int n = slots_[size_t(s)].count;
  const size_t base = At(s, 0);
  int first = -1, matches = 0;
  for (int i = 0; i < n; ++i) {
    const FrameKey& k = keys_[base + i];
    if (k.second != key.second || k.tick != key.tick) {
      if (matches > 0) break;  // keys of one time are stored side by side
      continue;
    }
    if (ticks_[base + i] == ticks && ticks != 0) return i;
    if (matches++ == 0) first = i;
  }
  // A single match is accepted even if its exact time differs; with no match, first is still -1.
  if (matches <= 1) return first;
  // Several frames share the key and their exact times are not known (loaded
  // from the cache): their order within the 25 ms follows their time.
  const uint64_t within = ticks % (25 * kTicksPerMillisecond);
  // With 3 matches and a time 10 ms into the 25 ms, rank is 10 * 3 / 25 = 1, the middle frame.
  const int rank = int(within * uint64_t(matches) / (25 * kTicksPerMillisecond));
  return first + std::min(rank, matches - 1);
}

int CStabilizerEngine::FindFrameIndex(const storage::FileTime& time) const {
  const FrameKey key = clock_.KeyOf(time);
  if (!ValidSlot(key.slot)) return -1;
  const Slot& slot = slots_[size_t(key.slot)];
  std::lock_guard<std::mutex> hold(slot.lock);
  // Checked under the lock, so that the flag, count and keys belong to the same state of the slot.
  if (!slot.analysed.load(std::memory_order_acquire)) return -1;
  return FindIndexLocked(key.slot, key, time.Ticks());
}

int CStabilizerEngine::GetPlaybackDelay(int s) const {
  if (!ValidSlot(s)) return 40;
  const Slot& slot = slots_[size_t(s)];
  std::lock_guard<std::mutex> hold(slot.lock);
  return clock_.PlaybackDelay(s, slot.count);
}

int CStabilizerEngine::StabilizeFrame(const StabFrame& frame, WarpWorkspace& workspace) {
  if (!analyzer_.Ready()) return kNotInitialised;
  const int w = analyzer_.Width(), h = analyzer_.Height();
  if (frame.width != w || frame.height != h || !frame.source || !frame.destination) return kWrongFrameSize;
  const size_t bytes = size_t(w) * size_t(h) * 2;
  const FrameKey key = clock_.KeyOf(frame.time);
  CorrectionMatrix matrix;
  int delay = 0;
  bool copy = true;
  if (ValidSlot(key.slot)) {
    const Slot& slot = slots_[size_t(key.slot)];
    // Held just long enough to copy one matrix and the delay; the warp runs after its release, so
    // several threads can warp frames of one slot at once.
    std::lock_guard<std::mutex> hold(slot.lock);
    const int index =
        slot.analysed.load(std::memory_order_acquire) ? FindIndexLocked(key.slot, key, frame.time.Ticks()) : -1;
    if (index >= 0) {
      // The size check covers a slot reloaded with more frames than its present matrices were made
      // for.
      if (!slot.smoothed.load(std::memory_order_acquire) || size_t(index) >= slot.matrices.size()) return kNotSmoothed;
      matrix = slot.matrices[size_t(index)];
      delay = clock_.PlaybackDelay(key.slot, slot.count);
      copy = false;
    }
  }
  if (copy) {
    // Nothing needs copying when the frame is processed in place; memmove also allows partly
    // overlapping buffers.
    if (frame.destination != frame.source) std::memmove(frame.destination, frame.source, bytes);
    return kNotAnalysed;
  }
  WarpFrameBicubic(frame.destination, frame.source, w, h, matrix, workspace);
  return delay;
}

bool CStabilizerEngine::IsSlotAnalysed(int s) const {
  return ValidSlot(s) && slots_[size_t(s)].analysed.load(std::memory_order_acquire) != 0;
}

bool CStabilizerEngine::IsSlotSmoothed(int s) const {
  return ValidSlot(s) && slots_[size_t(s)].smoothed.load(std::memory_order_acquire) != 0;
}

bool CStabilizerEngine::SlotSmoothingGaveUp(int s) const {
  if (!ValidSlot(s)) return false;
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  return slots_[size_t(s)].gaveUp;
}

int CStabilizerEngine::SlotFrameCount(int s) const {
  if (!IsSlotAnalysed(s)) return 0;
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  return slots_[size_t(s)].count;
}

std::vector<FrameKey> CStabilizerEngine::SlotKeys(int s) const {
  if (!IsSlotAnalysed(s)) return {};
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  // Copied under the lock, so a later reload of the slot does not change what the caller holds.
  return std::vector<FrameKey>(keys_.begin() + At(s, 0), keys_.begin() + At(s, slots_[size_t(s)].count));
}

std::vector<MotionRecord> CStabilizerEngine::SlotRecords(int s) const {
  if (!IsSlotAnalysed(s)) return {};
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  return std::vector<MotionRecord>(records_.begin() + At(s, 0), records_.begin() + At(s, slots_[size_t(s)].count));
}

std::vector<Correction> CStabilizerEngine::SlotCorrections(int s) const {
  // Also empty after a change of smoothness, although the old corrections are still stored, until
  // the slot is smoothed again.
  if (!IsSlotSmoothed(s)) return {};
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  return slots_[size_t(s)].corrections;
}

std::vector<CorrectionMatrix> CStabilizerEngine::SlotMatrices(int s) const {
  if (!IsSlotSmoothed(s)) return {};
  std::lock_guard<std::mutex> hold(slots_[size_t(s)].lock);
  return slots_[size_t(s)].matrices;
}

std::string CStabilizerEngine::CacheProblem() const {
  // The analysis thread may be assigning the string, so it is copied under the lock.
  std::lock_guard<std::mutex> hold(problemLock_);
  return cacheProblem_;
}

}  // namespace stabilizer
