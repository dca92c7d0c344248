// CStabilizerEngine: the stabiliser's engine for one source file at a time.
// The analysis thread measures each minute slot frame by frame
// (AnalyseFrame), or loads it from the analysis cache (LoadSlotRecord), and
// smooths it (SmoothSlot); the playback and export threads warp frames onto
// the smoothed path (StabilizeFrame) as soon as their slot is ready.
//
// Threads: OpenAnalysisCache, SetTimeRange (whole file) and InitAnalysis run
// while no other thread uses the engine. AnalyseFrame, SetTimeRange (range),
// LoadSlotRecord and SmoothSlot run on one analysis thread. StabilizeFrame,
// FindFrameIndex, GetPlaybackDelay and the queries may run on any number of
// other threads at the same time, each with its own WarpWorkspace;
// SetSmoothness and RewindCache may run on another thread as well. A slot's
// flags are published with release and read with acquire after its data is
// complete, and a slot whose data is replaced (reloaded or smoothed again)
// is guarded by its own lock.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "stabilizer/analysis_cache.h"
#include "stabilizer/frame_warp.h"
#include "stabilizer/motion_analyzer.h"
#include "stabilizer/path_smoothing.h"
#include "stabilizer/slot_clock.h"
#include "stabilizer/stabilizer_types.h"
#include "storage/file_time.h"

namespace stabilizer {

class CStabilizerEngine {
 public:
  // Results of SmoothSlot.
  enum SmoothResult : int {
    kSmoothNothing = 0,  // the slot holds no frames
    kSmoothDone = 1,     // the slot's corrections are ready
    kSmoothGaveUp = -1,  // a path could not be brought within its bounds: frames are shown uncorrected
  };

  // cacheFolder: see CacheFolderForProgram. The folder is not created.
  explicit CStabilizerEngine(std::string cacheFolder);
  ~CStabilizerEngine();
  CStabilizerEngine(const CStabilizerEngine&) = delete;
  CStabilizerEngine& operator=(const CStabilizerEngine&) = delete;

  // --- set-up for a file (no other thread uses the engine) ---

  // 1 when the cache holds this file's analysis (load it with LoadSlotRecord),
  // 0 otherwise. Opening the file already open changes nothing; any other
  // file clears every slot. reason (optional) tells why no cache is used.
  int OpenAnalysisCache(const std::string& sourcePath, std::string* reason = nullptr);
  // whole: t1 and t2 are the file's first and last frame times. Otherwise
  // they are the first and last frame times of the range to analyse next
  // (analysis thread).
  void SetTimeRange(const storage::FileTime& t1, const storage::FileTime& t2, bool whole);
  // Sizes the analysis for frames of width x height and clears every slot.
  // False (with a reason) for a size that cannot be analysed.
  bool InitAnalysis(int width, int height, std::string* reason = nullptr);
  void ReleaseBuffers();

  // --- analysis thread ---

  // Analyses one frame of the current range, in time order from the range's
  // first frame: progress 0..99, kSlotComplete when the range's last frame
  // completed the slot, or a negative StabResult.
  int AnalyseFrame(const StabFrame& frame);
  // Loads the next slot record of the cache and smooths its slot:
  // kSlotComplete (100) loaded, 0 no cache open, -1 end of the log or a
  // damaged record (reason says which).
  int LoadSlotRecord(std::string* reason = nullptr);
  int SmoothSlot(int slot);

  // --- any thread ---

  // 1 when the level (0..4) is the current one; otherwise stores it, marks
  // every slot unsmoothed and returns 0. -1 for a level out of range.
  int SetSmoothness(int level);
  int Smoothness() const { return level_.load(std::memory_order_acquire); }
  void RewindCache();
  bool HasUnsmoothedSlot() const;
  bool AllMinutesAnalysed(const storage::FileTime& t1, const storage::FileTime& t2) const;

  // Warps the frame onto the smoothed path: the delay (ms) to wait before
  // the next frame; kNotAnalysed (source copied to destination unchanged);
  // kNotSmoothed (destination untouched); kWrongFrameSize or kNotInitialised.
  int StabilizeFrame(const StabFrame& frame, WarpWorkspace& workspace);
  // Position of the frame of this time within its slot, or -1.
  int FindFrameIndex(const storage::FileTime& time) const;
  int GetPlaybackDelay(int slot) const;

  // --- state ---
  int SlotOf(const storage::FileTime& time) const { return clock_.SlotOf(time); }
  bool IsSlotAnalysed(int slot) const;
  bool IsSlotSmoothed(int slot) const;
  bool SlotSmoothingGaveUp(int slot) const;
  int SlotFrameCount(int slot) const;
  // Copies of a slot's data (empty for a slot that is not analysed/smoothed).
  std::vector<FrameKey> SlotKeys(int slot) const;
  std::vector<MotionRecord> SlotRecords(int slot) const;
  std::vector<Correction> SlotCorrections(int slot) const;
  std::vector<CorrectionMatrix> SlotMatrices(int slot) const;
  int FrameWidth() const { return analyzer_.Width(); }
  int FrameHeight() const { return analyzer_.Height(); }
  const MotionAnalyzer& Analyzer() const { return analyzer_; }
  const AnalysisCache& Cache() const { return cache_; }
  // The last problem met while writing the cache (empty when none).
  std::string CacheProblem() const;

 private:
  struct Slot {
    std::atomic<int> analysed{0};
    std::atomic<int> smoothed{0};
    int count = 0;  // frames stored; written before analysed is published
    bool gaveUp = false;
    std::vector<CorrectionMatrix> matrices;
    std::vector<Correction> corrections;
    mutable std::mutex lock;
  };

  void ClearSlots();
  void SaveSlotRecord(int slot);
  int FindIndexLocked(int slot, const FrameKey& key, uint64_t ticks) const;
  size_t At(int slot, int index) const { return size_t(slot) * kMaxFramesPerSlot + size_t(index); }
  bool ValidSlot(int slot) const { return slot >= 0 && slot < kSlotCount; }

  MotionAnalyzer analyzer_;
  SlotClock clock_;
  AnalysisCache cache_;
  std::array<Slot, kSlotCount> slots_;
  std::vector<FrameKey> keys_;
  std::vector<MotionRecord> records_;
  std::vector<uint64_t> ticks_;  // exact frame times of frames analysed here; 0 when loaded

  // The range being analysed (analysis thread).
  FrameKey rangeStart_;
  FrameKey rangeEnd_;
  uint64_t rangeStartTicks_ = 0;
  uint64_t rangeEndTicks_ = 0;
  int running_ = 0;         // frames of the range stored so far
  bool rangeFull_ = false;  // the range overflowed its slot

  // Rewinding (any thread) never lands between the reads of one record.
  std::mutex cacheLock_;
  std::atomic<int> level_{kDefaultSmoothness};
  std::atomic<uint32_t> smoothGeneration_{0};
  mutable std::mutex problemLock_;
  std::string cacheProblem_;
};

}  // namespace stabilizer
