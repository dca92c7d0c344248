#include "backup/backup_worker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "storage/dvr_file_io.h"
#include "storage/dvr_paths.h"
#include "storage/stream_reader.h"
#include "storage/vol_header.h"

namespace backup {

using storage::FileTime;
using storage::FrameInfo;

namespace {

constexpr uint32_t kAudioHalfOffset = 4080;  // the second second of a half-rate audio block

FileTime ToFileTime(const storage::SystemTime& st) {
  FileTime t;
  storage::SystemTimeToFileTime(st, t);
  return t;
}

}  // namespace

bool IsNewHour(const FileTime& a, const FileTime& b) {
  const storage::SystemTime x = storage::FileTimeToSystemTime(a);
  const storage::SystemTime y = storage::FileTimeToSystemTime(b);
  return x.wYear != y.wYear || x.wMonth != y.wMonth || x.wDay != y.wDay || x.wHour != y.wHour;
}

FrameStep FrameStepOf(float rate) {
  FrameStep s;
  if (!(rate >= 1.0f)) rate = 30.0f;  // an event without a usable rate is taken as 30 fps
  s.exactMs = 1000.0 / double(rate);
  s.wholeMs = 1000 / int64_t(rate);
  return s;
}

struct CBackupWorker::ChannelState {
  FileTime clock;
  FileTime eventStart;
  FileTime previous;        // clock of the channel's previous frame, any event of the run
  double fraction = 0;      // exact minus whole frame steps not yet applied, ms
  uint32_t sequence = 0;    // video records written in this event
  uint32_t groupIndex = 0;  // 1 for the key frame, then 2, 3, ...
  bool hasKey = false;      // a key frame of this event was seen
  bool skipped = false;     // the user kept the existing hour file
  int64_t appliedGap = 0;   // seconds of continuation gaps already added to the clock
  FileTime audioHalfDue;    // half-rate events: when the second half of the audio is written
  bool audioHalfPending = false;
};

struct CBackupWorker::EventState {
  int index = 0;
  uint32_t length = 0;
  bool halfRate = false;
  FrameStep step;
  FileTime start;
  const storage::SegmentGapTable* gaps = nullptr;
  int groups = 1;
};

CBackupWorker::CBackupWorker(storage::CDiskDatabase& database) : db_(database), payload_(kPayloadBytes) {
  for (auto& w : writers_) w.reset(new storage::CDvrRecordFile(storage::DvrFileLimits::Backup()));
  for (auto& a : audio_) a.assign(kAudioBufferBytes, 0);
  frame_.data = payload_.data();
  frame_.capacity = kPayloadBytes;
  frame_.codecTag = storage::kCodecTagMpeg4;
}

CBackupWorker::~CBackupWorker() = default;

void CBackupWorker::NoteWriteFailure(int channel) {
  if (!failed_) writeError_ = writers_[channel]->WriteError();
  failed_ = true;
}

bool CBackupWorker::WriteGroup(int channel, const std::string& target) {
  CChannelFrameRing& ring = rings_[channel];
  storage::CDvrRecordFile& writer = *writers_[channel];
  const uint32_t g = ring.GroupBytes();
  bool ok = true;
  for (int i = 0; i < ring.Count(); ++i) {
    const int r = writer.WriteRecord(target, &ring.Slot(i), g);
    if (r == storage::CDvrRecordFile::kWriteFailed) {
      NoteWriteFailure(channel);
      ok = false;
      break;
    }
    if (r == storage::CDvrRecordFile::kWritten) ++written_;
  }
  if (ok && writer.IsWriting()) writtenThisRun_.insert(writer.Path());
  ring.Reset();
  return ok;
}

bool CBackupWorker::DispatchFrame(int channel, const FrameInfo* frame, const std::string& target) {
  if (!frame || frame->length == 0 || channel < 0 || channel >= kChannels) return !failed_;
  CChannelFrameRing& ring = rings_[channel];
  if (frame->frameType == storage::kFrameTypeKeyVideo && !ring.Empty()) {
    if (ring.StartsWithKeyFrame()) {
      if (!WriteGroup(channel, target)) return false;
    } else {
      // Records before the channel's first key frame cannot be decoded.
      ring.Reset();
    }
  }
  if (!ring.Add(*frame)) ++dropped_;
  return !failed_;
}

bool CBackupWorker::FlushAllChannels(int channel, const std::string& target) {
  if (channel < 0 || channel >= kChannels || rings_[channel].Empty()) return !failed_;
  return WriteGroup(channel, target);
}

void CBackupWorker::StampAudio(int group, int offset, const std::string& target, const uint8_t* skipped) {
  for (int i = 0; i < 4; ++i) {
    const int channel = 4 * group + i;
    // A channel whose hour file the user kept gets nothing, not even sound.
    if (skipped[channel] || !db_.HasVideo(channel)) continue;
    FrameInfo a = frame_;
    a.codecTag = storage::kCodecTagImaAdpcm;
    a.frameType = storage::kFrameTypeAudio;
    a.length = storage::kImaAdpcmRecordBytes;
    a.channel = uint32_t(channel);
    a.data = audio_[i].data() + offset;
    a.capacity = storage::kImaAdpcmRecordBytes;
    if (!DispatchFrame(channel, &a, target)) return;
  }
}

BackupResult CBackupWorker::Run(const BackupSelection& selection, const std::string& target, IBackupHost& host,
                                const std::atomic<bool>& stop) {
  written_ = dropped_ = 0;
  failed_ = false;
  writeError_.clear();
  writtenThisRun_.clear();
  std::set<std::string> kept;  // hour files the user chose to keep
  for (auto& r : rings_) r.Reset();
  ChannelState ch[kChannels];

  const size_t count = selection.positions.size();
  uint64_t totalSeconds = 0;
  if (db_.Kind() != 0)
    for (size_t p = 0; p < count; ++p)
      if (selection.IsTicked(p) && db_.SelectEvent(selection.positions[p])) totalSeconds += db_.SelectedLength();
  host.UpdateProgress(0, 0);
  int shownTotal = 0, shownEvent = 0;
  uint64_t secondsBefore = 0;

  for (size_t p = 0; db_.Kind() != 0 && p < count && !stop.load() && !failed_; ++p) {
    if (!selection.IsTicked(p)) continue;
    EventState ev;
    ev.index = selection.positions[p];
    if (!db_.SelectEvent(ev.index) || db_.SelectedLength() < 1) continue;
    ev.length = db_.SelectedLength();
    storage::SystemTime startTime;
    int lengthSeconds = 0;
    if (!db_.GetEventStartAndLength(ev.index, startTime, lengthSeconds) || !db_.SeekToSecond(0)) {
      secondsBefore += ev.length;
      continue;
    }
    // What the rings still hold from the previous event is written, not lost.
    for (int c = 0; c < kChannels; ++c) FlushAllChannels(c, target);
    if (failed_) break;

    ev.start = ToFileTime(startTime);
    ev.halfRate = db_.IsHalfRateEvent(ev.index);
    const float rate = db_.GetEventFrameRate(ev.index);
    ev.step = FrameStepOf(rate);
    ev.gaps = &db_.GetGapTable(ev.index);
    if (db_.Kind() == storage::kDiskKind3)
      ev.groups = int(std::min<size_t>(db_.SelectedStreamTable().streams.size(), storage::kMaxStreams));
    if (ev.groups < 1) ev.groups = 1;
    frame_.width = uint16_t(db_.GetEventWidth(ev.index));
    frame_.height = uint16_t(db_.GetEventHeight(ev.index));
    frame_.frameRate = uint8_t(rate);
    for (ChannelState& s : ch) {
      s.clock = s.eventStart = ev.start;
      s.fraction = 0;
      s.sequence = 0;
      s.groupIndex = 0;
      s.hasKey = false;
      s.appliedGap = 0;
      s.audioHalfPending = false;
    }
    bool keySync[storage::kMaxStreams] = {true, true, true, true};
    bool anyVideo = false;
    for (int c = 0; c < kChannels; ++c) anyVideo = anyVideo || db_.HasVideo(c);
    uint32_t secondsDone = 0;
    int w = 0;

    while (anyVideo && !stop.load() && !failed_) {
      host.DrawProcessingText();
      const int group = w / 4;
      bool groupAudio = db_.SelectedHasAudioRegion();
      if (db_.Kind() == storage::kDiskKind3) {
        groupAudio = false;
        for (int i = 0; i < 4; ++i) groupAudio = groupAudio || db_.HasAudio(4 * group + i);
      }
      storage::FrameRequest req;
      req.buffer = payload_.data();
      req.capacity = kPayloadBytes;
      req.keyOnly = keySync[group];
      req.audioChannel = groupAudio ? 0 : -1;
      for (int i = 0; i < 4; ++i) req.audioOut[i] = audio_[i].data();
      req.audioCapacity = kAudioBufferBytes;
      storage::FrameResult res;
      if (db_.ReadBackupFrame(4 * group, req, res) <= 0) break;
      keySync[group] = false;

      const int c = 4 * group + (res.channel & 3);
      ChannelState& s = ch[c];
      // Continuations: a frame read from the data of a continuation is
      // stamped after that continuation's gap (the table's gaps are totals
      // from the event start).
      {
        const int64_t indexSecond = int64_t(res.second);
        const int64_t gap = storage::WallClockOffset(*ev.gaps, indexSecond) - indexSecond;
        if (gap > s.appliedGap) {
          s.clock = storage::AddMs(s.clock, (gap - s.appliedGap) * 1000);
          s.appliedGap = gap;
        }
      }

      uint8_t skippedFlags[kChannels];
      if (IsNewHour(s.clock, s.previous)) {
        s.skipped = false;
        const storage::SystemTime t = storage::FileTimeToSystemTime(s.clock);
        const std::string path = storage::BuildDvrFilePath(target, c, t.wYear, t.wMonth, t.wDay, t.wHour);
        // Only a channel that is going to write is asked about, and never
        // about a file this run wrote itself.
        if (db_.HasVideo(c) && !writtenThisRun_.count(path)) {
          if (kept.count(path)) {
            s.skipped = true;
          } else if (storage::PathExists(path.c_str())) {
            if (host.AskOverwrite(path)) {
              if (writers_[c]->IsWriting() && writers_[c]->Path() == path) writers_[c]->Close(false);
              std::remove(path.c_str());
              std::remove(storage::MakeIndexPath(path).c_str());
            } else {
              s.skipped = true;
              kept.insert(path);
            }
          }
        }
      }
      bool allSkipped = true;
      for (int k = 0; k < kChannels; ++k) {
        skippedFlags[k] = uint8_t(ch[k].skipped);
        if (db_.HasVideo(k) && !ch[k].skipped) allSkipped = false;
      }
      if (allSkipped) break;

      if (db_.HasVideo(c) && !s.skipped) {
        const bool key = storage::CStreamReader::IsKeyVop(payload_.data() + storage::kVolHeaderSize);
        if (key) {
          s.hasKey = true;
          s.groupIndex = 1;
        }
        frame_.channel = uint32_t(c);
        frame_.frameType = key ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
        frame_.groupPosition = uint8_t(s.groupIndex);
        frame_.sequence = s.sequence;
        frame_.time = s.clock;
        frame_.length = uint32_t(res.length);
        frame_.codecTag = storage::kCodecTagMpeg4;
        frame_.data = payload_.data();
        frame_.capacity = kPayloadBytes;
        // Frames before the channel's first key frame cannot be decoded and
        // are not written; neither are frames of 100 bytes or less.
        if (s.hasKey && res.length > kSmallestFrame) {
          if (!DispatchFrame(c, &frame_, target)) break;
          ++s.sequence;
          ++s.groupIndex;
        }
        if (res.audioValid) {
          StampAudio(group, 0, target, skippedFlags);
          s.audioHalfPending = ev.halfRate;
          s.audioHalfDue = storage::AddMs(s.clock, 1000);
        } else if (s.audioHalfPending && s.clock >= s.audioHalfDue) {
          // Half-rate audio blocks hold two seconds; the second one follows
          // a second of video time later.
          StampAudio(group, int(kAudioHalfOffset), target, skippedFlags);
          s.audioHalfPending = false;
        }
      }

      // The clock moves by whole ms; the remainder is caught up in steps of
      // at least 5 ms.
      s.fraction += ev.step.exactMs - double(ev.step.wholeMs);
      if (s.fraction >= 5.0 || s.fraction <= -5.0) {
        // The part below a whole ms stays for later: dropping it would let
        // the clock drift (a third of a ms every 8 frames at 15 fps).
        const int64_t whole = int64_t(s.fraction);
        s.clock = storage::AddMs(s.clock, whole);
        s.fraction -= double(whole);
      }
      s.previous = s.clock;
      s.clock = storage::AddMs(s.clock, ev.step.wholeMs);

      const uint32_t current = db_.Reader(group).CurrentSecond() + 1;
      secondsDone = std::min(current, ev.length);
      const int total =
          totalSeconds == 0 ? 100 : int(std::min<uint64_t>(100, (secondsDone + secondsBefore) * 100 / totalSeconds));
      const int event = int(std::min<uint64_t>(100, uint64_t(secondsDone) * 100 / ev.length));
      if (total != shownTotal || event != shownEvent) {
        host.UpdateProgress(total, event);
        shownTotal = total;
        shownEvent = event;
      }
      w = (w + 1) % (4 * ev.groups);
    }
    secondsBefore += ev.length;
  }

  for (int c = 0; c < kChannels; ++c) {
    FlushAllChannels(c, target);
    if (!writers_[c]->Close(false)) NoteWriteFailure(c);
  }

  BackupResult result;
  result.recordsWritten = written_;
  result.recordsDropped = dropped_;
  if (failed_) {
    result.outcome = BackupOutcome::Failed;
    result.message = "Backup failed: " + writeError_;
  } else if (stop.load()) {
    result.outcome = BackupOutcome::Stopped;
    result.message = "Backup is stopped !";
  } else {
    host.UpdateProgress(100, 100);
    result.outcome = BackupOutcome::Complete;
    result.message = "Backup complete !";
  }
  if (dropped_ > 0)
    result.message += "\n" + std::to_string(dropped_) + " records of over-long key-frame groups were left out.";
  return result;
}

}  // namespace backup
