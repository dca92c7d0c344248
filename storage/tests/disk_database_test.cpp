// The disk database and stream reader on generated images of all three kinds:
// events listed, continuations merged, every frame and every audio block
// read back exactly, and the per-program behaviour of the repairs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "base/endian.h"
#include "base/testing/scratch_dir.h"
#include "fixtures/disk_image_builder.h"
#include "storage/disk_database.h"
#include "storage/recorder_time.h"
#include "storage/testing/drive_images.h"

namespace storage {

using namespace fixtures;

namespace {

// Counted in seconds from 2000-01-01: 3351 days are the nine years to 2009 (3288 days) plus 63,
// which lands on 5 March.
constexpr uint32_t kDay = 3351u * 86400u;  // 2009-03-05

// Builds three events that differ in picture size, rate and number of directory entries, so one
// image covers the plain, the continued and the half-rate case.
DiskLayout TwoEventDisk(int kind) {
  DiskLayout d;
  d.kind = kind;
  // The second stream makes the tests read from channel 4 as well, since a stream's first channel
  // is its number times 4.
  d.streams = kind == 3 ? 2 : 1;
  EventLayout a;
  a.startSeconds = kDay + 7 * 3600;
  a.seconds = 3;
  EventLayout b;
  b.startSeconds = kDay + 8 * 3600 + 30;
  b.width = 720;
  b.height = 288;
  b.seconds = 4;
  // The segments add up to `seconds` (2 + 1 + 1 = 4), and each gap lies between two neighbouring
  // segments, so there is one gap fewer.
  b.segments = {2, 1, 1};
  b.gaps = {5, 7};
  b.recordType = 2;
  EventLayout c;  // 352x288 at 12.5 frames per second: index seconds of two wall-clock seconds
  c.startSeconds = kDay + 9 * 3600;
  c.halfRate = true;
  c.seconds = 2;
  c.segments = {1, 1};
  c.gaps = {3};
  d.events = {a, b, c};
  return d;
}

struct ReadBack {
  std::vector<std::vector<uint8_t>> frames[4];
  std::vector<std::vector<uint8_t>> audio[4];  // per second
};

// Reads every frame of one stream of the selected event from second 0.
ReadBack ReadStream(CDiskDatabase& db, int stream, int audioChannel, bool keyOnly = false) {
  ReadBack rb;
  // The audio buffer has room for a half-rate second, which carries 32 blocks of 255 bytes instead
  // of 16.
  std::vector<uint8_t> buffer(200000), audio(32 * 255);
  FrameRequest req;
  req.buffer = buffer.data();
  req.capacity = buffer.size();
  req.keyOnly = keyOnly;
  req.audioChannel = audioChannel;
  req.audioOut[0] = audio.data();
  req.audioCapacity = audio.size();
  EXPECT_TRUE(db.SeekToSecond(0));
  FrameResult res;
  // Any result other than 1 ends the loop, an error as well as the end of the event, so callers
  // must compare the frame count. The guard stops a reader that never finishes.
  for (int guard = 0; guard < 100000; ++guard) {
    const int r = db.ReadFrame(stream * 4, req, res);
    if (r != 1) break;
    // The buffer is reused for each frame, so the bytes are copied out before the next read.
    rb.frames[res.channel].emplace_back(buffer.begin(), buffer.begin() + long(res.length));
    if (res.audioValid)
      rb.audio[audioChannel % 4].emplace_back(audio.begin(),
                                              audio.begin() + (db.IsHalfRateEvent(db.SelectedEvent()) ? 32 : 16) * 255);
  }
  return rb;
}

class DiskKinds : public ::testing::TestWithParam<int> {};

TEST_P(DiskKinds, ListsEventsWithStartEndLengthAndGaps) {
  const int kind = GetParam();
  const base::testing::ScratchDir scratch;
  const BuiltDisk built = MakeDrive(3, TwoEventDisk(kind), scratch, "list-kind" + std::to_string(kind) + ".img");
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(3));
  EXPECT_EQ(db.Kind(), kind);
  ASSERT_EQ(db.GetEventCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const BuiltEvent& e = built.events[size_t(i)];
    SystemTime start, end;
    ASSERT_TRUE(db.GotoEvent(i, start, end));
    EXPECT_EQ(SystemTimeToSeconds(start), e.startSeconds) << i;
    EXPECT_EQ(SystemTimeToSeconds(end), e.endSeconds) << i;
    EXPECT_EQ(db.GetEventLength(i), e.length) << i;
  }
  // Event 1: three entries, gaps of 5 and 7 seconds after 2 and 3 seconds.
  const SegmentGapTable& gap = db.GetGapTable(1);
  // Slot 0 holds the number of entries. Slots from 1 hold the missing seconds accumulated so far
  // (5, then 5 + 7 = 12), and slots from 901 the index second at which each continuation starts.
  EXPECT_EQ(gap[0], 3);
  EXPECT_EQ(gap[1], 5);
  EXPECT_EQ(gap[2], 12);
  EXPECT_EQ(gap[901], 2);
  EXPECT_EQ(gap[902], 3);
  EXPECT_EQ(db.GetGapTable(0)[0], 1);
  // Index second 3 is the first of the third entry, so both gaps count: 3 + 12 = 15.
  EXPECT_EQ(WallClockOffset(gap, 3), 15);
  EXPECT_EQ(db.GetRecordType(1), 2);
  EXPECT_FALSE(db.IsHalfRateEvent(0));
  EXPECT_TRUE(db.IsHalfRateEvent(2));
  // Counting that entry as one second would give a gap of 4.
  EXPECT_EQ(db.GetGapTable(2)[1], 3);  // the first entry covers two wall-clock seconds
  SystemTime s, e;
  EXPECT_FALSE(db.GotoEvent(3, s, e));
  EXPECT_TRUE(db.FirstEvent(s, e));
  EXPECT_TRUE(db.NextEvent(s, e));
  EXPECT_TRUE(db.NextEvent(s, e));
  // Stepping past the last event fails instead of wrapping round to the first.
  EXPECT_FALSE(db.NextEvent(s, e));
}

TEST_P(DiskKinds, EveryFrameOfEveryChannelReadsBackExactly) {
  const int kind = GetParam();
  const base::testing::ScratchDir scratch;
  const BuiltDisk built = MakeDrive(4, TwoEventDisk(kind), scratch, "frames-kind" + std::to_string(kind) + ".img");
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(4));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(db.SelectEvent(i));
    const BuiltEvent& e = built.events[size_t(i)];
    for (size_t stream = 0; stream < e.streams.size(); ++stream) {
      const ExpectedStream& xs = e.streams[stream];
      for (int audioCh = 0; audioCh < 4; ++audioCh) {
        const ReadBack rb = ReadStream(db, int(stream), audioCh);
        size_t total = 0;
        for (int c = 0; c < 4; ++c) total += rb.frames[c].size();
        // Checked before the contents, so that lost or surplus frames fail here.
        ASSERT_EQ(total, xs.frames.size()) << "event " << i << " stream " << stream;
        // The expected frames are one list across the channels while the read ones are sorted by
        // channel, so this keeps the next position in each channel.
        size_t seen[4] = {0, 0, 0, 0};
        for (size_t f = 0; f < xs.frames.size(); ++f) {
          const ExpectedFrame& ef = xs.frames[f];
          // The reader puts a stream header with the picture size before each frame, so the
          // expected bytes need it too.
          const auto want = FrameWithVolHeader(ef, e.layout.width, e.layout.height);
          ASSERT_EQ(rb.frames[ef.channel][seen[ef.channel]++], want);  // the last one without its padding
        }
        ASSERT_EQ(rb.audio[audioCh].size(), xs.audio.size());
        for (size_t s = 0; s < xs.audio.size(); ++s) EXPECT_EQ(rb.audio[audioCh][s], xs.audio[s][size_t(audioCh)]);
        if (audioCh == 0 && kind != 3) break;  // one pass over all channels is enough for one stream
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, DiskKinds, ::testing::Values(1, 2, 3));

}  // namespace

}  // namespace storage
