// The analysis cache: the record format against bytes written by hand, round
// trips through the engine, the 20-entry index, replaced and renamed files,
// damaged logs and a cache that cannot be written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "framework/ini_document.h"
#include "stabilizer/analysis_cache.h"
#include "stabilizer/stabilizer_engine.h"
#include "stabilizer/testing/engine_test_support.h"

using namespace stabilizer;
using namespace stabilizer_test;

namespace {

// Slot 7, one frame at second 30, tick 3, motion (1.5, -2, 0.25, 1), as the
// table of the log format spells it (little-endian int32 and doubles).
const std::vector<uint8_t> kOneFrameRecord = {
    0x07, 0, 0, 0, 0x01, 0, 0,    0,    0x2C, 0, 0, 0,                    // header: slot 7, 1 frame, 44 bytes
    0x07, 0, 0, 0, 0x1E, 0, 0,    0,    0x03, 0, 0, 0,                    // key
    0,    0, 0, 0, 0,    0, 0xF8, 0x3F, 0,    0, 0, 0, 0, 0, 0x00, 0xC0,  // tx 1.5, ty -2
    0,    0, 0, 0, 0,    0, 0xD0, 0x3F, 0,    0, 0, 0, 0, 0, 0xF0, 0x3F,  // angle 0.25, zoom 1
};

// A source file of its own content (its size and time tell it apart).
std::string MakeSource(const std::string& folder, const std::string& name, const std::string& content = "dvr") {
  const std::string path = folder + "/" + name;
  WriteFileBytes(path, std::vector<uint8_t>(content.begin(), content.end()));
  return path;
}

// Frames of a small textured picture drifting one pixel a frame, 25 a
// second from the given time.
struct Drift {
  int w = 96, h = 64;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<storage::FileTime> times;
};

Drift MakeDrift(storage::FileTime start, int n) {
  Drift d;
  const std::vector<uint8_t> big = TexturedFrame(d.w + n, d.h, 77);
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> f(size_t(d.w) * d.h * 2);
    for (int y = 0; y < d.h; ++y) {
      std::memcpy(&f[size_t(y) * d.w * 2], &big[(size_t(y) * (d.w + n) + i) * 2], size_t(d.w) * 2);
    }
    d.frames.push_back(f);
    d.times.push_back(storage::AddMs(start, 40 * i));
  }
  return d;
}

// Opens the source, analyses one minute of drift frames and returns the slot.
int AnalyseDrift(CStabilizerEngine& engine, const std::string& source, const Drift& d) {
  engine.OpenAnalysisCache(source);
  engine.SetTimeRange(d.times.front(), d.times.back(), true);
  EXPECT_TRUE(engine.InitAnalysis(d.w, d.h));
  engine.SetTimeRange(d.times.front(), d.times.back(), false);
  int r = 0;
  for (size_t i = 0; i < d.frames.size(); ++i) {
    StabFrame f;
    f.width = d.w;
    f.height = d.h;
    f.source = d.frames[i].data();
    f.time = d.times[i];
    r = engine.AnalyseFrame(f);
  }
  EXPECT_EQ(r, kSlotComplete);
  return engine.SlotOf(d.times.front());
}

}  // namespace

TEST(CacheRecord, EncodesAndDecodesTheLogFormat) {
  SlotRecordData r;
  r.header = SlotHeader{7, 1, 44};
  r.keys = {FrameKey{7, 30, 3}};
  r.records = {MotionRecord{1.5, -2.0, 0.25, 1.0}};
  EXPECT_EQ(EncodeSlotRecord(r), kOneFrameRecord);

  SlotHeader h;
  ASSERT_TRUE(DecodeSlotHeader(kOneFrameRecord.data(), &h, nullptr));
  SlotRecordData back;
  ASSERT_TRUE(DecodeSlotBody(h, kOneFrameRecord.data() + 12, &back, nullptr));
  EXPECT_EQ(back.keys[0], (FrameKey{7, 30, 3}));
  EXPECT_EQ(back.records[0].tx, 1.5);
  EXPECT_EQ(back.records[0].ty, -2.0);
  EXPECT_EQ(back.records[0].angle, 0.25);
  EXPECT_EQ(back.records[0].zoom, 1.0);
}

TEST(CacheRecord, RefusesBadHeadersKeysAndValues) {
  struct HeaderCase {
    int32_t slot, n, bytes;
  } headers[] = {{61, 1, 44}, {-1, 1, 44}, {0, 2401, 2401 * 44}, {0, 0, 0}, {0, 2, 44}, {0, -3, -132}};
  for (const HeaderCase& c : headers) {
    std::vector<uint8_t> b = kOneFrameRecord;
    std::memcpy(&b[0], &c.slot, 4);
    std::memcpy(&b[4], &c.n, 4);
    std::memcpy(&b[8], &c.bytes, 4);
    SlotHeader h;
    std::string reason;
    EXPECT_FALSE(DecodeSlotHeader(b.data(), &h, &reason)) << c.slot << " " << c.n << " " << c.bytes;
    EXPECT_FALSE(reason.empty());
  }
  struct BodyCase {
    size_t offset;  // within the record
    std::vector<uint8_t> bytes;
  } bodies[] = {
      {12, {8, 0, 0, 0}},                       // key of slot 8 in a record of slot 7
      {16, {60, 0, 0, 0}},                      // second 60
      {20, {40, 0, 0, 0}},                      // tick 40
      {24, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}},     // tx NaN
      {48, {0, 0, 0, 0, 0, 0, 0xF0, 0x7F}},     // zoom infinite
      {32, {0, 0, 0, 0, 0, 0, 0x30, 0x41}},     // ty 1,048,576 pixels
      {40, {0, 0, 0, 0, 0, 0x80, 0x76, 0xC0}},  // angle -360.0 is still allowed...
  };
  for (size_t i = 0; i < sizeof bodies / sizeof bodies[0]; ++i) {
    std::vector<uint8_t> b = kOneFrameRecord;
    std::memcpy(&b[bodies[i].offset], bodies[i].bytes.data(), bodies[i].bytes.size());
    SlotHeader h;
    ASSERT_TRUE(DecodeSlotHeader(b.data(), &h, nullptr));
    SlotRecordData r;
    EXPECT_EQ(DecodeSlotBody(h, b.data() + 12, &r, nullptr), i == 6) << i;
  }
}

TEST(AnalysisCache, RoundTripThroughTheEngine) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-roundtrip");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string source = MakeSource(root, "ch01.dvr");
  const Drift d = MakeDrift(MakeTime(2022, 3, 4, 5, 6, 10, 0), 50);
  std::vector<MotionRecord> analysed;
  {
    CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
    const int slot = AnalyseDrift(engine, source, d);
    analysed = engine.SlotRecords(slot);
    EXPECT_EQ(engine.CacheProblem(), "");
  }
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  ASSERT_EQ(engine.OpenAnalysisCache(source), 1);
  engine.SetTimeRange(d.times.front(), d.times.back(), true);
  ASSERT_TRUE(engine.InitAnalysis(d.w, d.h));
  ASSERT_EQ(engine.LoadSlotRecord(), kSlotComplete);
  std::string reason;
  EXPECT_EQ(engine.LoadSlotRecord(&reason), -1);
  const int slot = engine.SlotOf(d.times.front());
  EXPECT_TRUE(engine.IsSlotSmoothed(slot));
  const std::vector<MotionRecord> loaded = engine.SlotRecords(slot);
  ASSERT_EQ(loaded.size(), analysed.size());
  for (size_t i = 0; i < loaded.size(); ++i) {
    EXPECT_EQ(loaded[i].tx, analysed[i].tx);
    EXPECT_EQ(loaded[i].zoom, analysed[i].zoom);
  }
  EXPECT_NEAR(analysed[10].tx, 1.0, 0.05);  // the drift itself
  // The frame is found and warped without analysing anything (two seconds of
  // frames: the slot plays at 40 ms).
  std::vector<uint8_t> out(d.frames[5].size());
  StabFrame f;
  f.width = d.w;
  f.height = d.h;
  f.source = d.frames[5].data();
  f.destination = out.data();
  f.time = d.times[5];
  WarpWorkspace ws;
  EXPECT_EQ(engine.StabilizeFrame(f, ws), 40);
}

TEST(AnalysisCache, OpeningTheSameFileAgainChangesNothing) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-same");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string source = MakeSource(root, "a.dvr");
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  const Drift d = MakeDrift(MakeTime(2022, 3, 4, 5, 6, 0, 0), 20);
  const int slot = AnalyseDrift(engine, source, d);
  const std::vector<uint8_t> index = ReadFileBytes(engine.Cache().IndexPath());
  const std::vector<uint8_t> log = ReadFileBytes(engine.Cache().LogPath(0));
  EXPECT_EQ(engine.OpenAnalysisCache(source), 0);
  EXPECT_TRUE(engine.IsSlotAnalysed(slot));
  EXPECT_EQ(ReadFileBytes(engine.Cache().IndexPath()), index);
  EXPECT_EQ(ReadFileBytes(engine.Cache().LogPath(0)), log);
}

TEST(AnalysisCache, KeepsTheLastTwentyFiles) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-twenty");
  std::filesystem::create_directories(root + "/Stabilize Data");
  AnalysisCache cache(CacheFolderForProgram(root + "/"));
  std::vector<std::string> sources;
  for (int i = 0; i < 22; ++i) sources.push_back(MakeSource(root, "f" + std::to_string(i) + ".dvr"));
  SlotRecordData record;
  ASSERT_TRUE(DecodeSlotHeader(kOneFrameRecord.data(), &record.header, nullptr));
  ASSERT_TRUE(DecodeSlotBody(record.header, kOneFrameRecord.data() + 12, &record, nullptr));
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(cache.Open(sources[i], nullptr), AnalysisCache::kNewEntry);
    EXPECT_EQ(cache.EntryInUse(), i);
    ASSERT_TRUE(cache.Append(record, nullptr));
  }
  EXPECT_EQ(ReadFileBytes(cache.LogPath(0)).size(), kOneFrameRecord.size());
  // The 21st file replaces entry 0, the 22nd entry 1; their logs start empty.
  for (int i = 20; i < 22; ++i) {
    ASSERT_EQ(cache.Open(sources[i], nullptr), AnalysisCache::kNewEntry);
    EXPECT_EQ(cache.EntryInUse(), i - 20);
    EXPECT_EQ(ReadFileBytes(cache.LogPath(i - 20)).size(), 0u);
  }
  framework::IniDocument index;
  ASSERT_TRUE(index.LoadFile(cache.IndexPath()));
  EXPECT_EQ(index.GetString("FileInfo_0", "FileName"), sources[20]);
  EXPECT_EQ(index.GetString("FileInfo_1", "FileName"), sources[21]);
  EXPECT_EQ(index.GetString("FileInfo_2", "FileName"), sources[2]);
  // The files still listed are found again; the replaced ones are not.
  EXPECT_EQ(cache.Open(sources[2], nullptr), AnalysisCache::kFound);
  EXPECT_EQ(cache.Open(sources[0], nullptr), AnalysisCache::kNewEntry);
  EXPECT_EQ(cache.EntryInUse(), 2);  // the next entry to replace, in turn
}

TEST(AnalysisCache, AReplacedFileIsNotServedStale) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-replaced");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string a = MakeSource(root, "a.dvr", "first recording");
  const std::string b = MakeSource(root, "b.dvr");
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  AnalyseDrift(engine, a, MakeDrift(MakeTime(2022, 3, 4, 5, 6, 0, 0), 20));
  engine.OpenAnalysisCache(b);
  EXPECT_EQ(engine.OpenAnalysisCache(a), 1);
  engine.OpenAnalysisCache(b);
  MakeSource(root, "a.dvr", "another recording, same name");
  std::string reason;
  EXPECT_EQ(engine.OpenAnalysisCache(a, &reason), 0);
  EXPECT_EQ(engine.Cache().EntryInUse(), 0);  // its entry is reused
  EXPECT_EQ(engine.LoadSlotRecord(), -1);     // with an empty log
  EXPECT_EQ(ReadFileBytes(engine.Cache().LogPath(0)).size(), 0u);
}

TEST(AnalysisCache, PathsDifferingInLetterCaseAreTheSameFile) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-case");
  std::filesystem::create_directories(root + "/Stabilize Data");
  std::filesystem::create_directories(root + "/Rec");
  const std::string source = MakeSource(root + "/Rec", "Ch01.dvr");
  std::string variant = root + "/REC/ch01.DVR";
#ifndef _WIN32
  // A case-sensitive file system: the other spelling is a link to the same file.
  std::filesystem::create_directory_symlink(root + "/Rec", root + "/REC");
  std::filesystem::create_symlink(root + "/Rec/Ch01.dvr", root + "/Rec/ch01.DVR");
#endif
  const std::string other = MakeSource(root, "other.dvr");
  CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
  AnalyseDrift(engine, source, MakeDrift(MakeTime(2022, 3, 4, 5, 6, 0, 0), 20));
  engine.OpenAnalysisCache(other);
  EXPECT_EQ(engine.OpenAnalysisCache(variant), 1);
  EXPECT_EQ(engine.Cache().EntryInUse(), 0);
}

TEST(AnalysisCache, DamagedOrTruncatedLogsLoadOnlyTheirWholeRecords) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-damaged");
  std::filesystem::create_directories(root + "/Stabilize Data");
  const std::string a = MakeSource(root, "a.dvr");
  const std::string b = MakeSource(root, "b.dvr");
  const std::string cacheFolder = CacheFolderForProgram(root + "/");
  std::vector<uint8_t> good;
  {
    CStabilizerEngine engine(cacheFolder);
    AnalyseDrift(engine, a, MakeDrift(MakeTime(2022, 3, 4, 5, 6, 0, 0), 20));
    good = ReadFileBytes(engine.Cache().LogPath(0));
  }
  ASSERT_EQ(good.size(), 12u + 20 * 44);
  std::vector<uint8_t> nan = good;  // tx of the fifth frame made NaN
  const size_t tx5 = 12 + 20 * 12 + 5 * 32;
  nan[tx5 + 6] = 0xF8;
  nan[tx5 + 7] = 0x7F;
  struct Case {
    const char* what;
    std::vector<uint8_t> tail;
  } cases[] = {
      {"truncated record", std::vector<uint8_t>(good.begin(), good.end() - 100)},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 7)},
      {"NaN motion", nan},
      {"2,401 frames", {0, 0, 0, 0, 0x61, 0x09, 0, 0, 0x6C, 0x9C, 0x01, 0}},
      {"slot 61", {61, 0, 0, 0, 1, 0, 0, 0, 44, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CStabilizerEngine engine(cacheFolder);
    // The log of a: one good record of minute 6, then the damage.
    std::vector<uint8_t> log = good;
    log.insert(log.end(), c.tail.begin(), c.tail.end());
    WriteFileBytes(engine.Cache().LogPath(0), log);
    ASSERT_EQ(engine.OpenAnalysisCache(a), 1) << c.what;
    ASSERT_TRUE(engine.InitAnalysis(96, 64));
    EXPECT_EQ(engine.LoadSlotRecord(), kSlotComplete) << c.what;
    EXPECT_EQ(engine.LoadSlotRecord(), -1) << c.what;
    // The damage is cut off, so what is analysed next is found next time.
    EXPECT_EQ(ReadFileBytes(engine.Cache().LogPath(0)), good) << c.what;
    engine.OpenAnalysisCache(b);
  }
  // Damage at the very start: nothing loads, and the next analysis is kept.
  CStabilizerEngine engine(cacheFolder);
  WriteFileBytes(engine.Cache().LogPath(0), cases[3].tail);
  ASSERT_EQ(engine.OpenAnalysisCache(a), 1);
  ASSERT_TRUE(engine.InitAnalysis(96, 64));
  EXPECT_EQ(engine.LoadSlotRecord(), -1);
  AnalyseDrift(engine, a, MakeDrift(MakeTime(2022, 3, 4, 5, 7, 0, 0), 20));
  engine.OpenAnalysisCache(b);
  ASSERT_EQ(engine.OpenAnalysisCache(a), 1);
  ASSERT_TRUE(engine.InitAnalysis(96, 64));
  EXPECT_EQ(engine.LoadSlotRecord(), kSlotComplete);
  EXPECT_TRUE(engine.IsSlotAnalysed(7));
}

TEST(AnalysisCache, WithoutAUsableFolderTheAnalysisWorksUncached) {
  const base::testing::ScratchDir scratch;
  const std::string root = FreshFolder(scratch, "cache-none");
  const std::string source = MakeSource(root, "a.dvr");
  {
    // No cache folder at all.
    CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
    std::string reason;
    EXPECT_EQ(engine.OpenAnalysisCache(source, &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(engine.Cache().IsOpen());
    AnalyseDrift(engine, source, MakeDrift(MakeTime(2022, 3, 4, 5, 6, 0, 0), 20));
    EXPECT_EQ(engine.LoadSlotRecord(), 0);
  }
  // The log cannot be created (a folder holds its name), or the index cannot
  // be written (likewise): no cache, and no index entry for a missing log.
  std::filesystem::create_directories(root + "/Stabilize Data/Tamsel0.log");
  {
    CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
    std::string reason;
    EXPECT_EQ(engine.OpenAnalysisCache(source, &reason), 0);
    EXPECT_NE(reason.find("Tamsel0.log"), std::string::npos) << reason;
    EXPECT_FALSE(std::filesystem::exists(root + "/Stabilize Data/Tamsel.ini"));
  }
  std::filesystem::remove(root + "/Stabilize Data/Tamsel0.log");
  std::filesystem::create_directories(root + "/Stabilize Data/Tamsel.ini");
  {
    CStabilizerEngine engine(CacheFolderForProgram(root + "/"));
    std::string reason;
    EXPECT_EQ(engine.OpenAnalysisCache(source, &reason), 0);
    EXPECT_NE(reason.find("Tamsel.ini"), std::string::npos) << reason;
    EXPECT_FALSE(engine.Cache().IsOpen());
    EXPECT_FALSE(std::filesystem::exists(root + "/Stabilize Data/Tamsel0.log"));
  }
}
