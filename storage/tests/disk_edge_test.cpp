// Edge cases of the raw disk layer, the reader and damaged headers, on small
// hand-made images and generated ones.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "base/endian.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scratch_dir.h"
#include "storage/disk_database.h"
#include "storage/recorder_time.h"
#include "storage/testing/drive_images.h"
#include "storage/vol_header.h"

namespace storage {

using namespace fixtures;
using namespace base;
using base::testing::ReadFileBytes;
using base::testing::ScratchDir;

namespace {

constexpr uint32_t kDay = 3351u * 86400u;

// A hand-made kinds-1/2 image: header, directory at 16, data from 128, index at 2048.
struct HandImage {
  int kind = 2;
  std::map<uint64_t, std::vector<uint8_t>> sectors;  // sector -> bytes (whole sectors)
  std::vector<std::vector<uint8_t>> entries;
  std::vector<uint32_t> index;
  uint32_t first = 1;

  void Put(uint64_t sector, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> padded = bytes;
    padded.resize((padded.size() + 511) / 512 * 512, 0);
    sectors[sector] = padded;
  }
  // Writes the image as `name` in the scratch folder; returns its path.
  std::string Write(const ScratchDir& scratch, const std::string& name) {
    const std::string path = scratch.Path(name);
    std::vector<uint8_t> header(512, 0);
    std::memcpy(header.data() + 2, kind == 1 ? "Dax Morvel" : "Torvanix00", 10);
    StoreBe32(header.data() + 12, 16);
    StoreBe32(header.data() + 16, 2048);
    if (kind == 1) {
      StoreBe16(header.data() + 24, uint16_t(entries.size()));
      StoreBe16(header.data() + 38, uint16_t(first));
    } else {
      StoreBe32(header.data() + 40, uint32_t(entries.size()));
      StoreBe32(header.data() + 44, first);
    }
    Put(0, header);
    Put(1, header);
    std::vector<uint8_t> dir;
    dir.resize(size_t(first - 1) * 32);
    for (auto& e : entries) dir.insert(dir.end(), e.begin(), e.end());
    Put(16, dir);
    std::vector<uint8_t> idx(index.size() * 4);
    for (size_t i = 0; i < index.size(); ++i) StoreBe32(idx.data() + i * 4, index[i]);
    if (!idx.empty()) Put(2048, idx);
    ImageFile img(path);
    for (auto& [s, bytes] : sectors) img.WriteAt(s * 512, bytes.data(), bytes.size());
    img.ExtendTo(4 << 20);
    return path;
  }
};

std::vector<uint8_t> Entry(uint32_t startSeconds, uint32_t length, uint32_t firstIndex, bool continues,
                           uint32_t endSeconds = 0, uint8_t format = 0x10, bool audio = false) {
  std::vector<uint8_t> e(32, 0);
  const auto date = EncodeStartTime(startSeconds);
  std::memcpy(e.data(), date.data(), 6);
  StoreBe32(e.data() + 6, length);
  StoreBe32(e.data() + 10, firstIndex);
  e[14] = 0x04 | (1 << 5);
  e[15] = uint8_t(format | (audio ? 0x80 : 0));
  StoreLe16(e.data() + 16, 0xF000);
  e[20] = continues ? 0x08 : 0;
  StoreBe32(e.data() + 21, endSeconds);
  return e;
}

std::vector<uint8_t> Vop(uint8_t first, size_t size, uint8_t fill) {
  std::vector<uint8_t> v(size, fill);
  v[0] = 0;
  v[1] = 0;
  v[2] = 1;
  v[3] = 0xB6;
  v[4] = first;
  return v;
}

std::vector<std::vector<uint8_t>> ReadAll(CDiskDatabase& db, int channel, size_t capacity, bool keyOnly,
                                          std::vector<int>* channels = nullptr) {
  std::vector<uint8_t> buffer(capacity);
  FrameRequest req;
  req.buffer = buffer.data();
  req.capacity = capacity;
  req.keyOnly = keyOnly;
  FrameResult res;
  std::vector<std::vector<uint8_t>> frames;
  while (frames.size() < 100000 && db.ReadFrame(channel, req, res) == 1) {
    frames.emplace_back(buffer.begin() + kVolHeaderSize, buffer.begin() + long(res.length));
    if (channels) channels->push_back(res.channel);
  }
  return frames;
}

TEST(StreamReader, StartCodesAndFramesAcrossSecondBoundaries) {
  const ScratchDir scratch;
  // Second 0: marker, VOP A ending 2 bytes before the boundary, then "00 00"
  // of VOP B's start code; second 1: "01 B6" and the rest of B, then VOP C
  // starting 10 bytes before the end of second 1 and ending in second 2.
  const auto marker = std::vector<uint8_t>{0, 0, 1, 0xB2, 'R', 'C', 'R', 'D'};
  auto a = Vop(0x10, 512 * 2 - 8 - 2, 0x55);
  auto b = Vop(0x50, 300, 0x66);
  auto c = Vop(0x60, 40, 0x77);
  std::vector<uint8_t> s0 = marker;
  s0.insert(s0.end(), a.begin(), a.end());
  s0.push_back(0);
  s0.push_back(0);
  ASSERT_EQ(s0.size(), 1024u);
  std::vector<uint8_t> s1(b.begin() + 2, b.end());
  s1.insert(s1.end(), marker.begin(), marker.end());
  s1.resize(512 - 10, 0x42);
  s1.insert(s1.end(), c.begin(), c.begin() + 10);
  std::vector<uint8_t> s2(c.begin() + 10, c.end());
  s2.insert(s2.end(), marker.begin(), marker.end());
  auto d = Vop(0x20, 100, 0x11);
  s2.insert(s2.end(), d.begin(), d.end());
  s2.resize(512, 0);  // end of the event: padding
  HandImage img;
  img.entries = {Entry(kDay, 3, 1, false, kDay + 3)};
  img.index = {0, 128, 130, 131, 132};
  img.Put(128, s0);
  img.Put(130, s1);
  img.Put(131, s2);
  SetDriveImagePath(20, img.Write(scratch, "split.img"));
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(20));
  ASSERT_TRUE(db.SelectEvent(0));
  ASSERT_TRUE(db.SeekToSecond(0));
  std::vector<int> channels;
  const auto frames = ReadAll(db, 0, 130000, false, &channels);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0], a);
  EXPECT_EQ(frames[1], b);
  EXPECT_EQ(frames[2], c);
  // D is the event's last frame, followed only by sector padding: it comes
  // without the padding.
  EXPECT_EQ(frames[3], d);
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(db.SeekToSecond(3));  // past the event's last second
}

// A second whose index does not move on holds no sectors: it is a second
// without frames, at the start of an event or in its middle, and reading goes
// on with the next second.
TEST(StreamReader, EmptySecondsAreSecondsWithoutFrames) {
  const auto marker = std::vector<uint8_t>{0, 0, 1, 0xB2, 'R', 'C', 'R', 'D'};
  const auto a = Vop(0x10, 200, 0x55), b = Vop(0x50, 300, 0x66);
  auto withMarker = [&](const std::vector<uint8_t>& vop) {
    std::vector<uint8_t> s = vop;
    s.insert(s.end(), marker.begin(), marker.end());
    return s;
  };
  struct Case {
    const char* name;
    std::vector<uint32_t> index;  // after the unused first slot
  } cases[] = {
      {"empty first second", {128, 128, 129, 130}},
      {"empty middle second", {128, 129, 129, 130}},
      {"empty first and middle", {128, 128, 129, 129, 130}},
  };
  const ScratchDir scratch;
  int drive = 40;
  for (const Case& c : cases) {
    HandImage img;
    img.entries = {Entry(kDay, uint32_t(c.index.size() - 1), 1, false, kDay + 10)};
    img.index = {0};
    img.index.insert(img.index.end(), c.index.begin(), c.index.end());
    img.Put(128, withMarker(a));
    img.Put(129, withMarker(b));
    SetDriveImagePath(drive, img.Write(scratch, "empty-seconds-" + std::to_string(drive) + ".img"));
    CDiskDatabase db;
    ASSERT_TRUE(db.OpenDisk(drive++));
    ASSERT_TRUE(db.SelectEvent(0));
    EXPECT_TRUE(db.SeekToSecond(0)) << c.name;
    const auto frames = ReadAll(db, 0, 130000, false);
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[0], a) << c.name;
    EXPECT_EQ(frames[1], b) << c.name;
  }
}

// The event's data ends inside a VOP with no padding after it: the recorder
// stopped writing in the middle of the frame, which is dropped rather than
// handed to a decoder broken.
TEST(StreamReader, VopCutOffAtTheEndOfTheEventIsDropped) {
  const ScratchDir scratch;
  const auto marker = std::vector<uint8_t>{0, 0, 1, 0xB2, 'R', 'C', 'R', 'D'};
  const auto a = Vop(0x10, 200, 0x55);
  std::vector<uint8_t> second = a;
  second.insert(second.end(), marker.begin(), marker.end());
  const auto cut = Vop(0x50, 1024 - second.size(), 0x66);  // runs to the last byte of the data
  second.insert(second.end(), cut.begin(), cut.end());
  ASSERT_EQ(second.size(), 1024u);
  HandImage img;
  img.entries = {Entry(kDay, 1, 1, false, kDay + 1)};
  img.index = {0, 128, 130};
  img.Put(128, second);
  SetDriveImagePath(44, img.Write(scratch, "cut-vop.img"));
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(44));
  ASSERT_TRUE(db.SelectEvent(0));
  ASSERT_TRUE(db.SeekToSecond(0));
  const auto frames = ReadAll(db, 0, 130000, false);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], a);
}

TEST(StreamReader, SecondsThatCannotBeReadEndTheStream) {
  const ScratchDir scratch;
  HandImage img;
  img.entries = {Entry(kDay, 3, 1, false, kDay + 3)};
  img.index = {0, 128, 128, 128 + 30100, 100};  // empty, over the window, backwards
  img.Put(128, Vop(0x10, 64, 0x55));
  SetDriveImagePath(21, img.Write(scratch, "bad-seconds.img"));
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(21));
  ASSERT_TRUE(db.SelectEvent(0));
  EXPECT_TRUE(db.SeekToSecond(0));  // empty: a second without frames
  EXPECT_FALSE(db.SeekToSecond(1));
  EXPECT_FALSE(db.SeekToSecond(2));
  EXPECT_FALSE(db.SeekToSecond(3));
  EXPECT_TRUE(ReadAll(db, 0, 130000, false).empty());
}

TEST(StreamReader, RotationAfterSeekKeyOnlyAndCallerCapacity) {
  const ScratchDir scratch;
  DiskLayout layout;
  layout.kind = 1;
  EventLayout e;
  e.seconds = 3;
  layout.events = {e};
  const BuiltDisk built = MakeDrive(22, layout, scratch, "rotation.img");
  const ExpectedStream& xs = built.events[0].streams[0];
  CDiskDatabase db;
  ASSERT_TRUE(db.OpenDisk(22));
  ASSERT_TRUE(db.SelectEvent(0));
  EXPECT_EQ(db.ReadFrame(4, FrameRequest(), *std::make_unique<FrameResult>()), -1);  // one stream of 4 channels

  // Key frames only, from second 1: the first key VOP is channel 0.
  ASSERT_TRUE(db.SeekToSecond(1));
  std::vector<int> channels;
  const auto keys = ReadAll(db, 0, 130000, true, &channels);
  std::vector<std::vector<uint8_t>> want;
  std::vector<int> wantChannels;
  bool started = false;
  for (const ExpectedFrame& f : xs.frames) {
    if (f.second < 1 || !f.key) continue;
    started = started || f.channel == 0;
    if (!started) continue;
    want.push_back(f.vop);
    wantChannels.push_back(f.channel);
  }
  ASSERT_FALSE(want.empty());
  EXPECT_TRUE(keys == want) << keys.size() << " key frames read, " << want.size() << " written";
  EXPECT_EQ(channels, wantChannels);

  // A buffer that holds the stream header and the smaller half of the
  // frames: larger frames are skipped, the others come whole and in order.
  std::vector<size_t> sizes;
  for (const ExpectedFrame& f : xs.frames) sizes.push_back(f.vop.size());
  std::sort(sizes.begin(), sizes.end());
  const size_t limit = sizes[sizes.size() / 2];
  ASSERT_TRUE(db.SeekToSecond(0));
  const auto small = ReadAll(db, 0, kVolHeaderSize + limit, false);
  std::vector<std::vector<uint8_t>> fitting;
  for (const ExpectedFrame& f : xs.frames)
    if (f.vop.size() <= limit) fitting.push_back(f.vop);
  ASSERT_FALSE(fitting.empty());
  ASSERT_LT(fitting.size(), xs.frames.size()) << "some frames must be too large";
  EXPECT_TRUE(small == fitting) << small.size() << " frames read, " << fitting.size() << " fit";
}

TEST(VolHeader, BytesPerPictureSize) {
  const struct {
    int w, h;
    uint8_t b[5];
  } cases[] = {{720, 288, {0x06, 0x51, 0x68, 0x42, 0x41}},
               {352, 240, {0x0F, 0x50, 0xB0, 0x41, 0xE1}},
               {352, 288, {0x0C, 0xD0, 0xB0, 0x42, 0x41}},
               {720, 240, {0x07, 0xD1, 0x68, 0x41, 0xE1}}};
  for (const auto& c : cases) {
    const VolHeader v = BuildVolHeader(c.w, c.h);
    EXPECT_EQ(0, std::memcmp(v.data() + 22, c.b, 5)) << c.w << "x" << c.h;
    EXPECT_EQ(0, std::memcmp(v.data(), "\x00\x00\x01\xB0\x03\x00\x00\x01\xB5\x09", 10));
  }
}

TEST(DiskDatabase, LongChainsMergeInThePlayerAndSplitInTheBackupTool) {
  const ScratchDir scratch;
  HandImage img;
  for (uint32_t i = 0; i < 905; ++i)
    img.entries.push_back(Entry(kDay + i * 3, 1, 1 + i, i + 1 < 905, kDay + i * 3 + 1));
  img.entries.push_back(Entry(kDay + 90000, 3600, 2000, false, 0));
  img.index.assign(3000, 0);
  SetDriveImagePath(23, img.Write(scratch, "chain.img"));
  CDiskDatabase player(DiskDatabaseOptions::Player());
  ASSERT_TRUE(player.OpenDisk(23));
  ASSERT_EQ(player.GetEventCount(), 2);
  const SegmentGapTable& t = player.GetGapTable(0);
  EXPECT_EQ(t[0], 905);
  EXPECT_EQ(t[1], 2);  // 2 s missing before each continuation, accumulated
  EXPECT_EQ(t[900], 1800);
  EXPECT_EQ(t[1800], 900);
  EXPECT_EQ(player.GetEventLength(0), 905u);
  SystemTime end;
  ASSERT_TRUE(player.GetEventEndTime(1, end));  // end 0: start + its length
  EXPECT_EQ(SystemTimeToSeconds(end), kDay + 90000 + 3600);
  CDiskDatabase backup(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(backup.OpenDisk(23));
  ASSERT_EQ(backup.GetEventCount(), 3);
  EXPECT_EQ(backup.GetGapTable(0)[0], 900);
  EXPECT_EQ(backup.GetEventLength(0), 900u);
  EXPECT_EQ(backup.GetEventLength(1), 5u);
}

TEST(DiskDatabase, DamagedHeadersAreRefusedOrBounded) {
  const ScratchDir scratch;
  DiskLayout layout;
  layout.kind = 3;
  layout.streams = 1;
  EventLayout e;
  e.seconds = 2;
  layout.events = {e};
  const std::string path = scratch.Path("kind3-good.img");
  MakeDrive(24, layout, scratch, "kind3-good.img");
  const auto good = ReadFileBytes(path, 512);
  struct Patch {
    int offset;
    int width;
    uint32_t value;
    bool opens;
  } patches[] = {
      {36, 2, 0, false},     // no stream
      {36, 2, 200, false},   // more streams than the table and records can hold
      {38, 2, 100, false},   // table below one sector
      {40, 2, 0, false},     // no per-second record
      {40, 2, 1000, false},  // record larger than a sector
      {46, 4, 0, false},     // no entries
      {42, 4, 0, false},     // oldest entry 0
      {46, 4, 0xFFFFFFF0u, false}, {36, 2, 1, true},
  };
  for (const auto& p : patches) {
    std::vector<uint8_t> s = good;
    if (p.width == 2)
      StoreBe16(s.data() + p.offset, uint16_t(p.value));
    else
      StoreBe32(s.data() + p.offset, p.value);
    FILE* f = std::fopen(path.c_str(), "r+b");
    std::fwrite(s.data(), 1, 512, f);
    std::fclose(f);
    CDiskDatabase db(DiskDatabaseOptions::Backup());
    EXPECT_EQ(db.OpenDisk(24), p.opens) << "offset " << p.offset << " value " << p.value;
    EXPECT_EQ(db.OpenError().empty(), p.opens) << "a refusal says why";
  }

  // Kind 1 with a count above its 8,192 slots: read as 8,192 entries.
  HandImage k1;
  k1.kind = 1;
  k1.entries = {Entry(kDay, 1, 1, false, kDay + 1)};
  const std::string k1path = k1.Write(scratch, "kind1-count.img");
  {
    FILE* f = std::fopen(k1path.c_str(), "r+b");
    uint8_t count[2];
    StoreBe16(count, 9000);
    std::fseek(f, 24, SEEK_SET);
    std::fwrite(count, 1, 2, f);
    std::fclose(f);
  }
  SetDriveImagePath(25, k1path);
  CDiskDatabase db1(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(db1.OpenDisk(25));
  EXPECT_EQ(db1.GetEventCount(), 8192);

  // An image that ends inside its directory.
  HandImage shortImage;
  for (int i = 0; i < 40; ++i) shortImage.entries.push_back(Entry(kDay + uint32_t(i), 1, 1, false, 0));
  const std::string shortPath = shortImage.Write(scratch, "short.img");
  std::filesystem::resize_file(shortPath, 17 * 512 + 100);
  SetDriveImagePath(26, shortPath);
  CDiskDatabase db2(DiskDatabaseOptions::Backup());
  EXPECT_FALSE(db2.OpenDisk(26));
  EXPECT_EQ(db2.OpenError(), "the disk's directory cannot be read");
  EXPECT_FALSE(db2.OpenDisk(99));  // no such drive
  EXPECT_EQ(db2.OpenError(), "the disk cannot be opened");
}

TEST(DiskDatabase, MoreThanFourStreamsAndTheBackupForms) {
  const ScratchDir scratch;
  // Five streams: only the first four (channels 1..16) have readers.
  DiskLayout layout;
  layout.kind = 3;
  layout.streams = 5;
  EventLayout e;
  e.seconds = 2;
  e.width = 720;
  layout.events = {e};
  const BuiltDisk built = MakeDrive(27, layout, scratch, "five-streams.img");
  CDiskDatabase db(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(db.OpenDisk(27));
  ASSERT_TRUE(db.SelectEvent(0));
  EXPECT_TRUE(db.HasVideo(15));
  EXPECT_FALSE(db.HasVideo(kChannelCount));
  FrameResult res;
  std::vector<uint8_t> buffer(130000);
  FrameRequest req;
  req.buffer = buffer.data();
  req.capacity = buffer.size();
  ASSERT_TRUE(db.SeekToSecond(0));
  EXPECT_EQ(db.ReadFrame(16, req, res), -1);
  EXPECT_EQ(db.ReadFrame(12, req, res), 1);
  const auto want = FrameWithVolHeader(built.events[0].streams[3].frames[0], 720, 288);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + long(res.length)), want);
  // Backup-tool forms of the reads.
  uint32_t sectors = 0;
  for (uint32_t n : built.events[0].streams[2].secondSectors) sectors += n;
  EXPECT_EQ(db.GetStreamSize(2), sectors);
  EXPECT_EQ(db.GetEventFrameRate(0), 12.0f);
  SystemTime start;
  int length = 0;
  ASSERT_TRUE(db.GetEventStartAndLength(0, start, length));
  EXPECT_EQ(length, 2);
  EXPECT_FALSE(db.GetEventStartAndLength(1, start, length));
  EXPECT_EQ(db.GetDecoderInputFormat().imageSize, 720u * 288 * 3);
  // The backup form delivers the audio of all four channels of the stream.
  std::vector<uint8_t> audio[4];
  for (int c = 0; c < 4; ++c) {
    audio[c].resize(16 * 255);
    req.audioOut[c] = audio[c].data();
  }
  req.audioCapacity = 16 * 255;
  req.audioChannel = 0;
  ASSERT_TRUE(db.SeekToSecond(1));
  ASSERT_EQ(db.ReadBackupFrame(4, req, res), 1);
  EXPECT_TRUE(res.audioValid);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(audio[c], built.events[0].streams[1].audio[1][size_t(c)]) << c;
}

TEST(DiskDatabase, RecountNeedsAKnownRate) {
  const ScratchDir scratch;
  DiskLayout layout;
  layout.kind = 2;
  EventLayout e;
  e.seconds = 2;
  layout.events = {e};
  MakeDrive(28, layout, scratch, "recount.img");
  CDiskDatabase db(DiskDatabaseOptions::Backup());
  ASSERT_TRUE(db.OpenDisk(28));
  EXPECT_EQ(db.CountFrames(0, 25.0f), 2u);
  EXPECT_EQ(db.CountFrames(0, 7.0f), 0u);
  EXPECT_EQ(db.CountFrames(0, 30.0f), 0u);  // 100 VOPs a second do not fit 30 frames per second
}

TEST(PhysicalDisk, PathsSizesAndSectorsAboveOneTebibyte) {
  EXPECT_EQ(PhysicalDrivePath(0), "\\\\.\\PhysicalDrive0");
  EXPECT_EQ(PhysicalDrivePath(12), "\\\\.\\PhysicalDrive12");
  DiskGeometry g;
  g.cylinders = 19457;
  g.tracksPerCylinder = 255;
  g.sectorsPerTrack = 63;
  g.bytesPerSector = 512;
  EXPECT_EQ(g.SizeBytes(), 160039272960ULL);
  EXPECT_EQ(FormatDriveSize(g), "149 GBytes");

  const ScratchDir scratch;
  const std::string path = scratch.Path("huge.img");
  {
    ImageFile img(path);
    img.ExtendTo((uint64_t(1) << 41) + (uint64_t(1) << 20));  // 2 TiB, sparse
  }
  CPhysicalDisk disk(DiskAccess::ReadWrite);
  ASSERT_TRUE(disk.OpenPath(path));
  const uint64_t sector = (uint64_t(1) << 32) + 7;  // beyond 2^31 and 2^32 sectors
  uint8_t out[512], in[512];
  for (int i = 0; i < 512; ++i) out[i] = uint8_t(i * 7);
  EXPECT_EQ(disk.WriteSectors(sector, 1, out), 512);
  EXPECT_TRUE(disk.ReadSectorsExact(sector, 1, in));
  EXPECT_EQ(0, std::memcmp(in, out, 512));
  EXPECT_TRUE(disk.ReadSectorsExact(7, 1, in));
  EXPECT_EQ(in[1], 0);  // the low sector of the same number is untouched
  // A read past the end is short, and reported as such.
  const uint64_t last = ((uint64_t(1) << 41) + (uint64_t(1) << 20)) / 512;
  uint8_t two[1024];
  EXPECT_EQ(disk.ReadSectors(last - 1, 2, two), 512u);
  EXPECT_FALSE(disk.ReadSectorsExact(last - 1, 2, two));
  disk.Close();
  EXPECT_EQ(disk.ReadSectors(0, 1, in), 0u);
  EXPECT_EQ(disk.WriteSectors(0, 1, out), -1);
  EXPECT_EQ(disk.ReadDiskSignature(), 0);
}

}  // namespace

}  // namespace storage
