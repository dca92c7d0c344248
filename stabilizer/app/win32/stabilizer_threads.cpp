// The stabiliser's playback and analysis threads and their hand-over: the
// playback thread shows frames through the engine and, when a frame's
// minute is not ready, hands over to the analysis thread, which analyses
// that minute (or loads it from the cache), smooths it and hands back.
#include <windows.h>

#include <chrono>

#include "stabilizer/app/win32/brolvin_resources.h"
#include "stabilizer/app/win32/stabilizer_dlg.h"

namespace stabilizer {

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool IsVideo(const storage::FrameInfo& f) {
  return f.frameType == storage::kFrameTypeKeyVideo || f.frameType == storage::kFrameTypeVideo;
}

// A minute that cannot be read is tried this many times before the analysis
// gives it up.
constexpr int kMinuteAttempts = 3;

}  // namespace

// ---------------------------------------------------------------- playback

// Positions file 0 on the record with this sequence number, going back to
// its group's key frame first (records are read with their payload).
bool CStabilizerDlg::ReturnTo(uint32_t sequence) {
  storage::FrameInfo& f = frames_[0];
  if (f.sequence == sequence) return true;
  if (!files_[0].ReadPrevKeyFrame(&f, true)) return false;
  while (f.sequence != sequence) {
    if (f.sequence > sequence || !files_[0].ReadNextRecord(&f, true)) return false;
  }
  return true;
}

// Shows file 0's current record: time, decode, stabilise; the pictures are
// drawn by the caller once it has let go of file 0 (drawing may wait for the
// window's thread, which may wait for file 0). False when the record has
// another size (message 7012 and a pause) or does not decode.
bool CStabilizerDlg::ShowCurrent(int* delay) {
  storage::FrameInfo& f = frames_[0];
  if (delay) *delay = 0;
  if (f.width != width_ || f.height != height_) {
    PostMessageBox(IDS_MSG_MULTIFRAMESIZE, MB_ICONWARNING);
    playState_ = PLAY_PAUSE;
    PostEnableControls(false, true);
    return false;
  }
  ShowFrameTime(f, true);
  int result;
  {
    std::lock_guard<std::mutex> hold(drawLock_);
    if (!DecodeAndDeinterlace(kPlaybackChannel, &f, &files_[0], pictures_[0].data())) return false;
    result = engine_->StabilizeFrame(DisplayFrame(f.time), playWarp_);
  }
  if (delay) *delay = result;
  return true;
}

void CStabilizerDlg::LatchPlay() {
  if (playLatched_.exchange(true)) return;
  auto it = buttons_.find(IDC_PLAYPLAY);
  if (it != buttons_.end()) {
    it->second->SetLatched(TRUE);
    it->second->Invalidate();
  }
}

void CStabilizerDlg::UnlatchPlay() {
  if (!playLatched_.exchange(false)) return;
  auto it = buttons_.find(IDC_PLAYPLAY);
  if (it != buttons_.end()) {
    it->second->SetLatched(FALSE);
    it->second->Invalidate();
  }
}

void CStabilizerDlg::StepFirst() {
  storage::FrameInfo& f = frames_[0];
  files_[0].SeekToTime(RangeBegin(), &f);
  ShowCurrent(nullptr);
}

void CStabilizerDlg::StepNext() {
  storage::FrameInfo& f = frames_[0];
  if (f.time >= RangeEnd()) return;
  if (segBegin_ != 0 && RangeBegin() > f.time) {
    files_[0].SeekToTime(RangeBegin(), &f);
  } else {
    do {
      if (!files_[0].ReadNextRecord(&f, true)) return;
    } while (!IsVideo(f));
  }
  ShowCurrent(nullptr);
}

void CStabilizerDlg::StepPrevious() {
  storage::FrameInfo& f = frames_[0];
  const storage::FileTime begin = RangeBegin();
  if (f.time <= begin) return;
  const uint32_t current = f.sequence;
  if (!files_[0].ReadPrevKeyFrame(&f, true)) return;
  if (f.sequence == current) {
    ShowCurrent(nullptr);
    return;
  }
  // Walk from that key frame to the record before the current one.
  uint32_t target = f.sequence;
  while (files_[0].ReadNextRecord(&f, false) && f.sequence != current) {
    if (IsVideo(f)) target = f.sequence;
  }
  if (ReturnTo(target)) ShowCurrent(nullptr);
}

void CStabilizerDlg::StepLast() {
  storage::FrameInfo& f = frames_[0];
  const storage::FileTime end = RangeEnd();
  if (f.time == end) return;
  files_[0].SeekToTime(end, &f);
  if (f.time > end) files_[0].ReadPrevKeyFrame(&f, true);
  uint32_t target = f.sequence;
  while (files_[0].ReadNextRecord(&f, false)) {
    if (f.time > end) break;
    if (IsVideo(f)) target = f.sequence;
  }
  if (ReturnTo(target)) ShowCurrent(nullptr);
}

void CStabilizerDlg::StepPlay() {
  storage::FrameInfo& f = frames_[0];
  LatchPlay();
  while (playState_ == PLAY_PLAY) {
    int delay = 0;
    {
      std::lock_guard<std::mutex> hold(file0Lock_);
      const storage::FileTime begin = RangeBegin(), end = RangeEnd();
      if (f.time < begin || f.time >= end) {
        // Playing repeats the play range.
        if (!files_[0].SeekToTime(begin, &f)) {
          playState_ = PLAY_PAUSE;
          break;
        }
      } else if (!files_[0].ReadNextRecord(&f, true) || !IsVideo(f)) {
        if (files_[0].IsEndOfFile()) files_[0].SeekToTime(begin, &f);
        continue;
      }
      if (!ShowCurrent(&delay)) {
        if (playState_ != PLAY_PLAY) break;
        continue;
      }
    }
    ShowFrames();
    if (delay < 1) {
      // Not analysed or not smoothed yet: the analysis thread takes over.
      analysisIdle_ = 0;
      ShowStatus(0, 0);
      resumeState_ = PLAY_PLAY;
      playState_ = PLAY_PAUSE;
      PostEnableControls(false, false);
      break;
    }
    analysisIdle_ = 1;
    SleepMs(delay);
  }
}

void CStabilizerDlg::StepSlider(int state) {
  storage::FrameInfo& f = frames_[0];
  const int target = sliderPos_;
  if (files_[0].GetPositionMs() != target || state == PLAY_SLIDER_END) {
    files_[0].SeekToTime(storage::AddMs(first_, target), &f);
    if (state == PLAY_SLIDER_TRACK && f.sequence == lastSliderSequence_) {
      playState_ = PLAY_PAUSE;
      return;
    }
    lastSliderSequence_ = f.sequence;
    if (f.width != width_ || f.height != height_) {
      analysisIdle_ = 1;
      if (state == PLAY_SLIDER_END) {
        playState_ = PLAY_PAUSE;
        resumeState_ = PLAY_PAUSE;
        PostMessageBox(IDS_MSG_MULTIFRAMESIZE, MB_ICONWARNING);
        PostEnableControls(false, true);
      }
      return;
    }
    ShowCurrent(nullptr);
  }
  if (state == PLAY_SLIDER_END) {
    playState_ = resumeState_.load();
    resumeState_ = PLAY_PAUSE;
  } else {
    playState_ = PLAY_PAUSE;
  }
}

void CStabilizerDlg::PlaybackThreadProc() {
  playbackAlive_ = 1;
  int pass = 0;
  while (playState_ != PLAY_QUIT) {
    const int state = playState_;
    if (state == PLAY_PAUSE || !files_[0].IsOpen()) {
      if (analysisIdle_ == 1 && resumeState_ == PLAY_PLAY) {
        playState_ = PLAY_PLAY;
        resumeState_ = PLAY_PAUSE;
        continue;
      }
      if ((loadFlag_ || smoothing_) && ++pass % 4 == 0) ShowStatus(pass / 4, -1);
      SleepMs(50);
      continue;
    }
    if (state == PLAY_PLAY) {
      StepPlay();
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(file0Lock_);
      switch (state) {
        case PLAY_FIRST:
          StepFirst();
          break;
        case PLAY_PREVIOUS:
          StepPrevious();
          break;
        case PLAY_NEXT:
          StepNext();
          break;
        case PLAY_LAST:
          StepLast();
          break;
        case PLAY_SLIDER_TRACK:
        case PLAY_SLIDER_END:
          StepSlider(state);
          break;
        default:
          break;
      }
    }
    ShowFrames();
    if (state != PLAY_SLIDER_TRACK && state != PLAY_SLIDER_END) {
      analysisIdle_ = 1;
      int expected = state;
      playState_.compare_exchange_strong(expected, PLAY_PAUSE);
    }
    UnlatchPlay();
    if (state == PLAY_SLIDER_TRACK) SleepMs(20);
  }
  UnlatchPlay();
  playbackAlive_ = 0;
}

// ---------------------------------------------------------------- analysis

void CStabilizerDlg::StopAnalysis(bool enable) {
  playState_ = PLAY_PAUSE;
  resumeState_ = PLAY_PAUSE;
  analysisIdle_ = 1;
  PostEnableControls(enable, true);
  ShowFrameTime(frames_[1], false);
}

// Works out the range of the minute file 0 has reached in file 1 and leaves
// file 1 on the range's first record. False when the minute has no records.
bool CStabilizerDlg::WorkOutRange(int* slot, storage::FileTime* end) {
  storage::FileTime here;
  {
    std::lock_guard<std::mutex> hold(file0Lock_);
    here = frames_[0].time;
  }
  *slot = engine_->SlotOf(here);
  const int firstSlot = engine_->SlotOf(first_), lastSlot = engine_->SlotOf(last_);
  storage::SystemTime st = storage::FileTimeToSystemTime(here);
  storage::FileTime minuteStart;
  storage::SystemTimeToFileTime(storage::MakeSystemTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, 0, 0),
                                minuteStart);
  const storage::FileTime minuteEnd = storage::AddMs(minuteStart, 60000);
  const storage::FileTime from = *slot == firstSlot ? first_ : minuteStart;
  storage::FrameInfo& f = frames_[1];
  storage::CDvrRecordFile& file = files_[1];
  // The last video record of the minute.
  storage::FileTime last;
  if (*slot == lastSlot) {
    last = last_;
  } else {
    file.SeekToTime(minuteEnd, &f);
    if (f.time >= minuteEnd) file.ReadPrevKeyFrame(&f, true);
    while (f.time < minuteEnd) {
      if (IsVideo(f) && f.time >= from) last = f.time;
      if (!file.ReadNextRecord(&f, false)) break;
    }
  }
  // Back to the minute's first video record.
  if (*slot == firstSlot) {
    file.ReadFirstRecord(&f);
  } else {
    file.SeekToTime(from, &f);
    if (f.time >= from) file.ReadPrevKeyFrame(&f, true);
  }
  while (f.time < from || !IsVideo(f)) {
    if (!file.ReadNextRecord(&f, true)) return false;
  }
  if (f.time >= minuteEnd || last == storage::FileTime() || f.time > last) return false;
  *end = last;
  engine_->SetTimeRange(f.time, last, false);
  return true;
}

void CStabilizerDlg::AnalysisThreadProc() {
  analysisAlive_ = 1;
  int pass = 0;
  int failedSlot = -1, failures = 0;
  while (!quit_) {
    if (resumeState_ == PLAY_PAUSE) {
      SleepMs(50);
      continue;
    }
    loadFlag_ = engine_->HasUnsmoothedSlot() ? 1 : 0;
    if (cacheFound_) {
      loadFlag_ = 1;
      cacheFound_ = 0;
    }
    bool rangeFlag = true;
    if (analysisIdle_ == 1) {
      SleepMs(10);
      continue;
    }
    int slot = -1;
    storage::FileTime end;
    while (analysisIdle_ == 0 && !quit_) {
      if (loadFlag_) {
        const int r = engine_->LoadSlotRecord();
        if (r == -1 || r == 0) {
          // The cache is read to its end (or there is none): the minute
          // asked for is smoothed or analysed now, so the player never
          // comes back to a minute still not ready.
          loadFlag_ = 0;
        }
        continue;
      }
      if (rangeFlag) {
        if (!WorkOutRange(&slot, &end)) {
          StopAnalysis(true);
          break;
        }
        rangeFlag = false;
        if (engine_->IsSlotAnalysed(slot)) {
          if (!engine_->IsSlotSmoothed(slot)) {
            smoothing_ = 1;
            engine_->SmoothSlot(slot);
            smoothing_ = 0;
          }
          analysisIdle_ = 1;
          PostEnableControls(true, true);
          break;
        }
      } else {
        storage::FrameInfo& f = frames_[1];
        bool read = false;
        if (f.time < end) {
          while ((read = files_[1].ReadNextRecord(&f, true)) && !IsVideo(f)) {
          }
        }
        if (!read) {
          // An unreadable minute is tried again a few times, then given up.
          failures = slot == failedSlot ? failures + 1 : 1;
          failedSlot = slot;
          if (failures >= kMinuteAttempts) {
            PostMessageBox(IDS_MSG_INVALIDRECORDFILE, MB_ICONWARNING);
            StopAnalysis(false);
          }
          break;
        }
      }
      storage::FrameInfo& f = frames_[1];
      if (!IsVideo(f)) continue;
      if (f.width != width_ || f.height != height_) {
        PostMessageBox(IDS_MSG_MULTIFRAMESIZE, MB_ICONWARNING);
        StopAnalysis(false);
        break;
      }
      int r;
      if (!DecodeAndDeinterlace(kAnalysisChannel, &f, &files_[1], pictures_[1].data())) {
        // A frame that does not decode is measured as the previous picture.
      }
      StabFrame frame;
      frame.width = width_;
      frame.height = height_;
      frame.source = pictures_[1].data();
      frame.time = f.time;
      r = engine_->AnalyseFrame(frame);
      if (++pass % 8 == 0) ShowStatus(pass / 8, r);
      if (r == kSlotComplete) {
        ShowStatus(5, 100);
        smoothing_ = 1;
        engine_->SmoothSlot(slot);
        smoothing_ = 0;
        failures = 0;
        analysisIdle_ = 1;
        PostEnableControls(true, true);
      } else if (r == kNotSmoothed || r == kSlotSmoothed) {
        if (r == kNotSmoothed) {
          smoothing_ = 1;
          engine_->SmoothSlot(slot);
          smoothing_ = 0;
        }
        analysisIdle_ = 1;
        PostEnableControls(true, true);
      } else if (r <= kRangeInvalid) {
        PostMessageBox(IDS_MSG_INVALIDRECORDFILE, MB_ICONWARNING);
        StopAnalysis(false);
      }
      if (pass >= 420000) pass = 0;
      SleepMs(10);
    }
  }
  analysisAlive_ = 0;
}

}  // namespace stabilizer
