// The backup worker on generated recorder disks of every kind: every frame
// of every channel lands in its hour file with its type, sequence and a
// clock that follows the frame rate and the continuations; the audio blocks
// follow; the source image never changes; existing hour files are asked
// about and kept byte for byte when the user says no; Stop and a full target
// end the run with files that read back.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "base/testing/file_bytes.h"
#include "backup/testing/backup_rig.h"
#include "storage/dvr_file_io.h"
#include "storage/recorder_time.h"

namespace backup {

namespace {

using fixtures::DiskLayout;
using fixtures::EventLayout;

constexpr uint32_t kDay = 3351u * 86400u;  // 2009-03-05

struct Expected {
  std::vector<std::vector<uint8_t>> video;  // VOL header + VOP, as written
  std::vector<bool> key;
  std::vector<uint32_t> second;   // index second of each
  std::vector<uint32_t> ordinal;  // frame number of the channel in the event
};

// What channel c of event e should hold: its frames from its first key
// frame on, without the ones of 100 bytes or less.
Expected ExpectedVideo(const fixtures::BuiltEvent& e, int channel) {
  Expected x;
  const auto& stream = e.streams[size_t(channel / 4)];
  bool seenKey = false;
  uint32_t ordinal = 0;
  for (const fixtures::ExpectedFrame& f : stream.frames) {
    if (f.channel != channel % 4) continue;
    const uint32_t n = ordinal++;
    seenKey = seenKey || f.key;
    const auto bytes = fixtures::FrameWithVolHeader(f, e.layout.width, e.layout.height);
    if (!seenKey || bytes.size() <= kSmallestFrame) continue;
    x.video.push_back(bytes);
    x.key.push_back(f.key);
    x.second.push_back(f.second);
    x.ordinal.push_back(n);
  }
  return x;
}

std::vector<storage::ReadBackRecord> Only(const std::vector<storage::ReadBackRecord>& all, bool audio) {
  std::vector<storage::ReadBackRecord> out;
  for (const auto& r : all)
    if ((r.info.frameType == storage::kFrameTypeAudio) == audio) out.push_back(r);
  return out;
}

double RateOf(const EventLayout& e) {
  if (e.halfRate) return 12.5;
  if (e.width == 720) return e.height == 240 ? 15 : 12;
  return e.height == 240 ? 30 : 25;
}

// Wall-clock seconds before index second s (the continuations' gaps).
int64_t GapBefore(const EventLayout& e, uint32_t s) {
  int64_t gap = 0, at = 0;
  for (size_t i = 0; i + 1 < e.segments.size(); ++i) {
    at += e.segments[i];
    if (int64_t(s) >= at) gap += e.gaps[i];
  }
  return gap;
}

// Checks every channel of every event of the disk against the files under root.
void ExpectBackedUp(const SourceDisk& disk, const std::string& root) {
  for (int c = 0; c < kChannels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    std::vector<std::string> files;
    const auto all = ChannelRecords(root, c, &files);
    for (const std::string& f : files) EXPECT_EQ(storage::CheckLinksAndIndex(f, storage::ReadAllRecords(f)), "") << f;
    const auto video = Only(all, false);
    size_t at = 0;
    for (const fixtures::BuiltEvent& e : disk.built.events) {
      if (size_t(c / 4) >= e.streams.size()) continue;
      const Expected x = ExpectedVideo(e, c);
      const double step = 1000.0 / RateOf(e.layout);
      const storage::FileTime start = storage::SecondsToFileTime(e.startSeconds);
      ASSERT_LE(at + x.video.size(), video.size());
      for (size_t k = 0; k < x.video.size(); ++k, ++at) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const auto& r = video[at];
        ASSERT_EQ(r.payload, x.video[k]);
        EXPECT_EQ(r.info.frameType, x.key[k] ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo);
        EXPECT_EQ(r.info.sequence, uint32_t(k));
        EXPECT_EQ(r.info.channel, uint32_t(c));
        EXPECT_EQ(r.info.codecTag, storage::kCodecTagMpeg4);
        EXPECT_EQ(r.info.width, e.layout.width);
        EXPECT_EQ(r.info.frameRate, uint8_t(RateOf(e.layout)));
        // The first frame of a channel in an event is its first frame of the
        // event's data; the clock keeps within 5 ms of the exact frame times.
        const double exact = double(x.ordinal[k]) * step + 1000.0 * double(GapBefore(e.layout, x.second[k]));
        const int64_t got = storage::DiffMs(r.info.time, start);
        EXPECT_LE(std::fabs(double(got) - exact), 5.0) << "at " << got << " ms, exact " << exact;
      }
    }
    EXPECT_EQ(at, video.size()) << "no frame written twice";
  }
}

struct KindCase {
  const char* name;
  int kind;
  int width, height;
  bool halfRate;
  int streams;
};

class BackupEveryKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(BackupEveryKind, EveryFrameInItsHourFileAndTheSourceUnchanged) {
  const base::testing::ScratchDir scratch;
  const KindCase& k = GetParam();
  DiskLayout layout;
  layout.kind = k.kind;
  layout.streams = k.streams;
  EventLayout a;  // across an hour boundary
  a.width = k.width;
  a.height = k.height;
  a.halfRate = k.halfRate;
  a.startSeconds = kDay + 10 * 3600 + 59 * 60 + 58;
  a.seconds = 4;
  EventLayout b = a;  // a later event with a continuation 5 s after its first piece
  b.startSeconds = kDay + 12 * 3600;
  b.seconds = 4;
  b.segments = {2, 2};
  b.gaps = {5};
  layout.events = {a, b};
  SourceDisk disk(1, layout, scratch, std::string("backup-") + k.name + ".img");
  ASSERT_TRUE(disk.opened) << disk.db.OpenError();
  const uint64_t before = FileChecksum(disk.path);
  EXPECT_EQ(disk.db.GetEventVideoMask(0), k.streams == 2 ? 0xFF : 0x0F);

  const std::string root = FreshFolder(scratch, std::string("backup-") + k.name);
  CBackupWorker worker(disk.db);
  RecordingHost host;
  std::atomic<bool> stop{false};
  const BackupResult result = worker.Run(disk.All(), root, host, stop);
  EXPECT_EQ(result.outcome, BackupOutcome::Complete);
  EXPECT_EQ(result.message, "Backup complete !");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(host.progress.back(), std::make_pair(100, 100));
  EXPECT_EQ(FileChecksum(disk.path), before);

  ExpectBackedUp(disk, root);
  // The first event ends in two files per channel: 10 and 11 o'clock.
  EXPECT_TRUE(std::filesystem::exists(storage::BuildDvrFilePath(root, 0, 2009, 3, 5, 10)));
  EXPECT_TRUE(std::filesystem::exists(storage::BuildDvrFilePath(root, 0, 2009, 3, 5, 11)));
  EXPECT_TRUE(std::filesystem::exists(storage::BuildDvrFilePath(root, 0, 2009, 3, 5, 12)));

  // Audio: IMA ADPCM records of 4,040 bytes, the channel's own blocks.
  const auto audio = Only(ChannelRecords(root, 1), true);
  ASSERT_FALSE(audio.empty());
  for (const auto& r : audio) {
    EXPECT_EQ(r.info.codecTag, storage::kCodecTagImaAdpcm);
    EXPECT_EQ(r.payload.size(), storage::kImaAdpcmRecordBytes);
    bool found = false;
    for (const auto& e : disk.built.events)
      for (const auto& second : e.streams[0].audio) {
        const auto& block = second[1];
        for (size_t off : {size_t(0), size_t(4080)})
          if (block.size() >= off + 4040 && std::equal(r.payload.begin(), r.payload.end(), block.begin() + long(off)))
            found = true;
      }
    EXPECT_TRUE(found) << "an audio record that is no block of channel 2";
  }
  // A half-rate second holds two seconds of sound: both halves are written.
  // Each event's first second of sound is read with channel 1's frame,
  // before channel 2 has a key frame to start its group with.
  const size_t seconds = 8 - 2;
  EXPECT_GE(audio.size(), k.halfRate ? 2 * seconds : seconds);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BackupEveryKind,
                         ::testing::Values(KindCase{"Kind1Cif25", 1, 352, 288, false, 1},
                                           KindCase{"Kind1Cif30", 1, 352, 240, false, 1},
                                           KindCase{"Kind2HalfRate", 2, 352, 288, true, 1},
                                           KindCase{"Kind2D1Lines240", 2, 720, 240, false, 1},
                                           KindCase{"Kind3TwoStreams", 3, 352, 288, false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

DiskLayout OneEvent(int seconds = 3) {
  DiskLayout layout;
  layout.kind = 1;
  EventLayout e;
  e.startSeconds = kDay + 7 * 3600;
  e.seconds = seconds;
  layout.events = {e};
  return layout;
}

TEST(BackupWorker, ADeclinedOverwriteKeepsTheOldFilesByteForByte) {
  const base::testing::ScratchDir scratch;
  SourceDisk disk(2, OneEvent(), scratch, "backup-overwrite.img");
  ASSERT_TRUE(disk.opened);
  const std::string root = FreshFolder(scratch, "backup-overwrite");
  std::atomic<bool> stop{false};
  {
    CBackupWorker worker(disk.db);
    RecordingHost host;
    ASSERT_EQ(worker.Run(disk.All(), root, host, stop).outcome, BackupOutcome::Complete);
  }
  // Make the old files differ from what a new run writes.
  const std::string ch0 = storage::BuildDvrFilePath(root, 0, 2009, 3, 5, 7);
  ASSERT_TRUE(storage::TruncateFileAt(ch0.c_str(), int64_t(base::testing::ReadFileBytes(ch0).size() / 2)));
  const auto old = FolderBytes(root);

  CBackupWorker worker(disk.db);
  RecordingHost no;
  no.overwrite = false;
  const BackupResult kept = worker.Run(disk.All(), root, no, stop);
  EXPECT_EQ(kept.outcome, BackupOutcome::Complete);
  EXPECT_EQ(no.asked.size(), 4u) << "one question per channel with video";
  EXPECT_EQ(FolderBytes(root), old);

  RecordingHost yes;
  ASSERT_EQ(worker.Run(disk.All(), root, yes, stop).outcome, BackupOutcome::Complete);
  EXPECT_EQ(yes.asked.size(), 4u);
  ExpectBackedUp(disk, root);
}

TEST(BackupWorker, StopEndsTheRunWithFilesThatReadBack) {
  const base::testing::ScratchDir scratch;
  SourceDisk disk(3, OneEvent(6), scratch, "backup-stop.img");
  ASSERT_TRUE(disk.opened);
  const uint64_t before = FileChecksum(disk.path);
  const std::string root = FreshFolder(scratch, "backup-stop");
  CBackupWorker worker(disk.db);
  RecordingHost host;
  std::atomic<bool> stop{false};
  host.onProgress = [&](int, int event) {
    if (event >= 50) stop = true;
  };
  const BackupResult result = worker.Run(disk.All(), root, host, stop);
  EXPECT_EQ(result.outcome, BackupOutcome::Stopped);
  EXPECT_EQ(result.message, "Backup is stopped !");
  EXPECT_EQ(FileChecksum(disk.path), before);
  for (int c = 0; c < 4; ++c) {
    std::vector<std::string> files;
    const auto records = ChannelRecords(root, c, &files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(records.empty());
    EXPECT_EQ(storage::CheckLinksAndIndex(files[0], records), "");
    EXPECT_LT(Only(records, false).size(), ExpectedVideo(disk.built.events[0], c).video.size());
  }
}

size_t g_room = 0;
size_t FullAfterRoom(const void* data, size_t size, FILE* file) {
  const size_t n = size < g_room ? size : g_room;
  g_room -= n;
  const size_t written = n ? std::fwrite(data, 1, n, file) : 0;
  if (written < size) errno = ENOSPC;
  return written;
}

TEST(BackupWorker, AFullTargetFailsWithAReasonAndLeavesReadableFiles) {
  const base::testing::ScratchDir scratch;
  SourceDisk disk(4, OneEvent(4), scratch, "backup-full.img");
  ASSERT_TRUE(disk.opened);
  const uint64_t before = FileChecksum(disk.path);
  const std::string root = FreshFolder(scratch, "backup-full");
  CBackupWorker worker(disk.db);
  RecordingHost host;
  std::atomic<bool> stop{false};
  g_room = 150000;
  storage::SetDvrWriteFunction(&FullAfterRoom);
  const BackupResult result = worker.Run(disk.All(), root, host, stop);
  storage::SetDvrWriteFunction(nullptr);
  EXPECT_EQ(result.outcome, BackupOutcome::Failed);
  EXPECT_NE(result.message, "Backup complete !");
  EXPECT_NE(result.message.find("No space left"), std::string::npos) << result.message;
  EXPECT_NE(host.progress.back(), std::make_pair(100, 100));
  EXPECT_EQ(FileChecksum(disk.path), before);
  size_t records = 0;
  for (int c = 0; c < 4; ++c) {
    std::vector<std::string> files;
    const auto all = ChannelRecords(root, c, &files);
    for (const std::string& f : files) {
      const auto read = storage::ReadAllRecords(f);
      if (read.empty()) continue;
      EXPECT_EQ(base::testing::ReadFileBytes(f).size(),
                read.back().position + storage::DvrRecordSize(read.back().info.length))
          << "the file ends at its last complete record";
    }
    const Expected x = ExpectedVideo(disk.built.events[0], c);
    const auto video = Only(all, false);
    for (size_t k = 0; k < video.size(); ++k) EXPECT_EQ(video[k].payload, x.video[k]);
    records += all.size();
  }
  EXPECT_GT(records, 0u);
}

TEST(BackupWorker, NothingTickedOrNoDiskCompletesAtOnce) {
  const base::testing::ScratchDir scratch;
  storage::CDiskDatabase none(storage::DiskDatabaseOptions::Backup());
  CBackupWorker worker(none);
  RecordingHost host;
  std::atomic<bool> stop{false};
  const std::string root = FreshFolder(scratch, "backup-none");
  const BackupResult r = worker.Run(BackupSelection{}, root, host, stop);
  EXPECT_EQ(r.outcome, BackupOutcome::Complete);
  EXPECT_EQ(host.progress.back(), std::make_pair(100, 100));
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

// The rings through the worker's dispatch: long and large groups are kept
// whole, a flush writes a group once, records before a key frame go.
struct RingRig {
  storage::CDiskDatabase db{storage::DiskDatabaseOptions::Backup()};
  CBackupWorker worker{db};
  std::string root;
  std::vector<std::vector<uint8_t>> payloads;
  RingRig(const base::testing::ScratchDir& scratch, const std::string& name) : root(FreshFolder(scratch, name)) {}
  void Send(uint32_t type, size_t bytes, int ms) {
    payloads.emplace_back(bytes, uint8_t(payloads.size() * 13 + 1));
    storage::FrameInfo f;
    f.channel = 5;
    f.frameType = type;
    f.sequence = uint32_t(payloads.size() - 1);
    f.time = storage::AddMs(storage::SecondsToFileTime(kDay + 7 * 3600), ms);
    f.data = payloads.back().data();
    f.length = uint32_t(bytes);
    f.capacity = f.length;
    ASSERT_TRUE(worker.DispatchFrame(5, &f, root));
  }
  std::vector<storage::ReadBackRecord> Read() {
    return storage::ReadAllRecords(storage::BuildDvrFilePath(root, 5, 2009, 3, 5, 7));
  }
};

TEST(ChannelFrameRing, LongAndLargeGroupsAreWrittenWhole) {
  const base::testing::ScratchDir scratch;
  RingRig rig(scratch, "ring-long");
  rig.Send(storage::kFrameTypeAudio, 4040, 0);  // before any key frame: dropped at the key frame
  rig.Send(storage::kFrameTypeKeyVideo, 5000, 0);
  for (int i = 1; i < 300; ++i) rig.Send(storage::kFrameTypeVideo, 1000 + size_t(i), i);
  rig.Send(storage::kFrameTypeKeyVideo, 256000, 400);  // twelve of these pass 2 MB
  for (int i = 0; i < 12; ++i) rig.Send(storage::kFrameTypeVideo, 256000 - size_t(i), 401 + i);
  rig.Send(storage::kFrameTypeKeyVideo, 33, 500);
  ASSERT_TRUE(rig.worker.FlushAllChannels(5, rig.root));
  ASSERT_TRUE(rig.worker.FlushAllChannels(5, rig.root)) << "a second flush writes nothing again";
  ASSERT_TRUE(rig.worker.Writer(5).Close(false));
  const auto got = rig.Read();
  ASSERT_EQ(got.size(), rig.payloads.size() - 1);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].payload, rig.payloads[i + 1]) << i;
    EXPECT_EQ(got[i].info.sequence, uint32_t(i + 1));
  }
  EXPECT_EQ(storage::CheckLinksAndIndex(storage::BuildDvrFilePath(rig.root, 5, 2009, 3, 5, 7), got), "");
}

TEST(ChannelFrameRing, PayloadsArePackedAt32ByteSteps) {
  CChannelFrameRing ring;
  std::vector<std::vector<uint8_t>> kept;
  for (size_t n : {1u, 31u, 32u, 33u, 64u, 65u, 2u}) {
    kept.emplace_back(n, uint8_t(n));
    storage::FrameInfo f;
    f.frameType = kept.size() == 1 ? storage::kFrameTypeKeyVideo : storage::kFrameTypeVideo;
    f.data = kept.back().data();
    f.length = uint32_t(n);
    ASSERT_TRUE(ring.Add(f));
  }
  EXPECT_EQ(ring.UsedBytes(), size_t(32 + 32 + 32 + 64 + 64 + 96 + 32));
  const uint8_t* base = ring.Slot(0).data;
  for (int i = 0; i < ring.Count(); ++i) {
    const storage::FrameInfo& s = ring.Slot(i);
    EXPECT_EQ((s.data - base) % 32, 0);
    EXPECT_TRUE(std::equal(kept[size_t(i)].begin(), kept[size_t(i)].end(), s.data));
  }
}

}  // namespace

}  // namespace backup
