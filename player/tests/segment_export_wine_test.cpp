// The record-folder export under Wine, end to end: generated record files,
// the real decoders, the worker thread with the progress window, the AVI
// writer with the XviD stand-in and the MPEG-1 encoder stand-in. The files
// are read back here with the test tree's RIFF reader and afterwards natively
// by ffprobe and ffmpeg (player_segment_export_media_check_*).
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/testing/scratch_dir.h"
#include "fixtures/dvr_folder_builder.h"
#include "framework/testing/gui_driver.h"
#include "framework/wnd.h"
#include "player/app/player_resources.h"
#include "player/app/segment_export_controller.h"
#include "player/playback/storage_sources.h"
#include "player/shared/avi_writer.h"
#include "player/playback/win32/video_decoders.h"
#include "player/shared/win32/vfw_avi_file_api.h"
#include "player/testing/avi_riff_reader.h"
#include "player/testing/engine_fakes.h"
#include "storage/dvr_paths.h"
#include "storage/file_time.h"

namespace player {
namespace {

// A file for the native checks after this test (player/tests/CMakeLists.txt names the folder).
std::string HandoffFile(const std::string& name) {
  return base::testing::HandoffPath(std::string(PLAYER_EXPORT_HANDOFF) + "/" + name);
}
constexpr int kWidth = 320, kHeight = 240;

// Handles this thread's window messages for at least ms milliseconds and for one round even when
// ms is 0. The progress window needs this while the worker thread runs.
void Pump(int ms) {
  const DWORD end = GetTickCount() + DWORD(ms);
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Gives the worker processor time instead of spinning on an empty queue.
    Sleep(5);
  } while (LONG(end - GetTickCount()) > 0);
}

// Looks at the condition before the time, so one that already holds succeeds even with a timeout
// of 0. It returns false on timeout and leaves the failing to the caller's ASSERT.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD end = GetTickCount() + DWORD(timeoutMs);
  while (!done()) {
    // The signed difference stays right when the tick counter wraps: an end of 5 and a current
    // value of 0xFFFFFFFB give 10 ms left.
    if (LONG(end - GetTickCount()) <= 0) return false;
    Pump(10);
  }
  return true;
}

// Two channels of 352 x 288 records: `pieces` of (first second, seconds).
fixtures::BuiltDvrFolder MakeFolder(const std::string& root, const std::vector<std::pair<int, int>>& pieces) {
  fixtures::BuiltDvrFolder folder;
  folder.root = root;
  const storage::FileTime start = TimeAt(2009, 3, 5, 7, 0, 0);
  for (int ch : {0, 1}) {
    fixtures::BuiltDvrFile file;
    file.channel = ch;
    file.hour = 7;
    file.dvrPath = storage::BuildDvrFilePath(root, ch, 2009, 3, 5, 7);
    file.idxPath = storage::MakeIndexPath(file.dvrPath);
    // The pieces of a channel go into one hour file in the given order. {0, 2} and {12, 2} cover
    // seconds 0, 1, 12 and 13 and leave a gap of ten seconds without records.
    for (const auto& [from, seconds] : pieces) {
      const storage::FileTime pieceStart = storage::AddMs(start, int64_t(from) * 1000);
      const auto records = fixtures::MakeChannelRecords(ch, pieceStart, seconds, 352, 288, true);
      file.records.insert(file.records.end(), records.begin(), records.end());
    }
    // Written before the move below, which empties the local file's records.
    fixtures::WriteDvrFile(file, true);
    folder.files.push_back(std::move(file));
  }
  return folder;
}

// The window size the exports compose at; nothing is drawn.
class SizedOutput : public ITileOutput {
 public:
  bool GetClientSize(int& w, int& h) override {
    w = kWidth;
    h = kHeight;
    return true;
  }
  bool GetWindowSize(int& w, int& h) override { return GetClientSize(w, h); }
  bool DrawTile(const TileDraw&) override { return true; }
};

// Builds a real window, decoders and AVI writer around the engine and controller. OpenFolder must
// run before Export or Start, since it creates both. Each test has its own fixture, so
// finishedCount begins at 0 and serves one export.
struct ExportWine : ::testing::Test {
  base::testing::ScratchDir scratch;  // outlives the engine and the export worker
  framework::CWnd main;
  RecordFolderFiles files;
  ChannelVideoDecoders decoders;
  ImaAdpcmSetDecoder audio;
  SizedOutput output;
  FakePanel panel;
  FakeTimer timer;
  FrameBuffers buffers;
  VfwAviFileApi aviFiles;
  std::unique_ptr<CDvrPlayer> engine;
  std::unique_ptr<SegmentExportController> controller;
  std::string folder;
  storage::FileTime t0;
  std::atomic<int> finishedCount{0};
  ExportOutcome outcome;
  std::string endText;

  ExportWine() {
    framework::CWnd::RegisterWindowClass("SegmentExportWineMain");
    RECT r{20, 20, 20 + 640, 20 + 480};
    main.CreateEx(0, "SegmentExportWineMain", "Player", WS_OVERLAPPEDWINDOW | WS_VISIBLE, r, nullptr, 0);
    folder = scratch.Path("export_program");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::ofstream tooltips(folder + "\\Tooltip.ini", std::ios::binary);
    for (int i = 0; i < 128; ++i) tooltips << "Tooltip line " << i << "\r\n";
  }
  ~ExportWine() override {
    // The controller goes first because it works on the engine through a plain pointer.
    controller.reset();
    engine.reset();
  }

  void OpenFolder(const std::string& name, const std::vector<std::pair<int, int>>& pieces, int aSecond, int bSecond) {
    const std::string root = scratch.Path(name);
    MakeFolder(root, pieces);
    DvrPlayerDeps d;
    d.source = &files;
    d.services.decoders = &decoders;
    d.services.audioDecoder = &audio;
    d.services.output = &output;
    d.services.panel = &panel;
    d.services.timer = &timer;
    d.services.buffers = &buffers;
    engine = std::make_unique<CDvrPlayer>(d);
    ASSERT_TRUE(engine->Open(root, 2009, 3, 5, 7));
    t0 = TimeAt(2009, 3, 5, 7, 0, 0);
    engine->SeekToAbsolute(storage::AddMs(t0, int64_t(aSecond) * 1000), true);
    // The first toggle marks the segment's start at the current clock and the second its end, so
    // each needs its seek before it. Afterwards the engine stands at the end of the segment.
    engine->ToggleSegment();
    engine->SeekToAbsolute(storage::AddMs(t0, int64_t(bSecond) * 1000), true);
    engine->ToggleSegment();
    ASSERT_TRUE(engine->SegmentSet());
    ExportServices s;
    s.dvr = engine.get();
    s.folder = &files;
    s.dvrDecoders = &decoders;
    s.audio = &audio;
    s.buffers = &buffers;
    s.aviFiles = &aviFiles;
    controller = std::make_unique<SegmentExportController>(s, &main, folder);
    controller->onFinished = [this](const ExportOutcome& o, const std::string& text) {
      outcome = o;
      endText = text;
      // Counted last, so that a waiter that sees the count also finds the outcome and text filled
      // in.
      ++finishedCount;
    };
  }

  void Export(const std::string& path, ExportKind kind) {
    // Removes a file left by an earlier run, which could otherwise be taken for this export's
    // result.
    DeleteFileA(path.c_str());
    std::string reason;
    ASSERT_TRUE(controller->Start(ActiveSource::RecordFolder, path, kind, &reason)) << reason;
    // Waits for both the end report and the worker's end, so that the file and engine can be
    // checked without the worker still using them.
    ASSERT_TRUE(PumpUntil([&] { return finishedCount > 0 && !controller->IsRunning(); }, 120000));
  }

  // ffprobe's expectations for the native check.
  static void WriteExpectations(const std::string& path, const std::string& lines) {
    std::ofstream(path + ".expect") << lines;
  }
};

TEST_F(ExportWine, TenSecondGapIsSkippedInTheAviFile) {
  OpenFolder("export_gap", {{0, 2}, {12, 2}}, 0, 14);
  const std::string path = HandoffFile("segment_export_gap.avi");
  // Read after OpenFolder, so it is the clock where the last seek left the engine and where the
  // export must put it back.
  const storage::FileTime clockBefore = engine->Clock();
  Export(path, ExportKind::kAvi);
  EXPECT_EQ(outcome.kind, ExportOutcome::kFinished) << outcome.reason;
  EXPECT_EQ(endText, "Tooltip line 19");
  // About four seconds of recording at 30 frames a second, not fourteen.
  EXPECT_GE(outcome.framesWritten, 115);
  EXPECT_LE(outcome.framesWritten, 126);
  const testing::AviFileRead avi = testing::ReadAviFile(path);
  ASSERT_TRUE(avi.ok) << avi.error;
  ASSERT_GE(avi.streamHeaders.size(), 2u);
  EXPECT_EQ(avi.streamHeaders[0].length, uint32_t(outcome.framesWritten));
  // Rate over scale is the frame rate: 3000 / 100 = 30 a second.
  EXPECT_EQ(avi.streamHeaders[0].rate, 3000u);
  EXPECT_EQ(avi.streamHeaders[0].scale, 100u);
  EXPECT_EQ(avi.width, uint32_t(kWidth));
  const auto index = avi.IndexOf(0);
  ASSERT_EQ(index.size(), size_t(outcome.framesWritten));
  // The first picture must be a key frame, or a player could not start decoding at the beginning.
  EXPECT_TRUE(index[0].flags & kAviIndexKeyFrame);
  // Channel 0's audio: one record for each of its four seconds (0, 1, 12
  // and 13 s).
  uint64_t audioBytes = 0;
  // Sums bytes instead of counting chunks, so the check does not depend on how the writer splits
  // the sound: 4 x 16000 = 64000.
  for (const auto& c : avi.ChunksOf(1)) audioBytes += c.size;
  EXPECT_EQ(audioBytes, 4u * 16000u);
  // The engine is back at its clock and draws again.
  EXPECT_FALSE(engine->IsExporting());
  EXPECT_EQ(engine->Clock(), clockBefore);
  // Passes the number of frames reported here to the native check, which counts them in the file
  // independently.
  WriteExpectations(path, "frames=" + std::to_string(outcome.framesWritten) + "\n");
}

TEST_F(ExportWine, MpegFileOfTheSameSegment) {
  OpenFolder("export_mpeg", {{0, 2}, {12, 2}}, 0, 14);
  const std::string path = HandoffFile("segment_export_gap.mpg");
  Export(path, ExportKind::kMpeg1);
  EXPECT_EQ(outcome.kind, ExportOutcome::kFinished) << outcome.reason;
  EXPECT_GE(outcome.framesWritten, 115);
  WriteExpectations(path, "frames=" + std::to_string(outcome.framesWritten) + "\n");
}

TEST_F(ExportWine, StopMidExportLeavesAPlayableFile) {
  // Forty seconds would give about 1200 frames, enough work left for the stop button to be pressed
  // in time.
  OpenFolder("export_stop", {{0, 40}}, 0, 40);
  const std::string path = HandoffFile("segment_export_stopped.avi");
  DeleteFileA(path.c_str());
  std::string reason;
  ASSERT_TRUE(controller->Start(ActiveSource::RecordFolder, path, ExportKind::kAvi, &reason)) << reason;
  HWND dialog = controller->Progress().hwnd_;
  ASSERT_TRUE(dialog);
  // Waiting for 5 percent makes sure that frames have been written before the stop.
  ASSERT_TRUE(PumpUntil([&] { return controller->Progress().ShownPercent() >= 5; }, 60000));
  EXPECT_TRUE(IsWindowVisible(dialog));
  // The user presses the stop button.
  ASSERT_TRUE(framework::testing::ClickButton(dialog, IDC_BUTTON_STOP_OUTPUT));
  ASSERT_TRUE(PumpUntil([&] { return finishedCount > 0 && !controller->IsRunning(); }, 60000));
  EXPECT_EQ(outcome.kind, ExportOutcome::kStopped);
  // The same text as after a full export, because a stopped one also leaves a finished file.
  EXPECT_EQ(endText, "Tooltip line 19");
  EXPECT_GT(outcome.framesWritten, 0);
  EXPECT_LT(outcome.framesWritten, 40 * 30);
  // Waited for separately, since the window may still be visible for a moment after the end was
  // reported.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(dialog); }, 5000));
  const testing::AviFileRead avi = testing::ReadAviFile(path);
  ASSERT_TRUE(avi.ok) << avi.error;
  EXPECT_EQ(avi.IndexOf(0).size(), size_t(outcome.framesWritten));
  WriteExpectations(path, "frames=" + std::to_string(outcome.framesWritten) + "\n");
}

TEST_F(ExportWine, ClosingTheProgramDuringAnExportJoinsTheWorkerFirst) {
  OpenFolder("export_close", {{0, 40}}, 0, 40);
  // In the scratch folder and not the handoff folder, as no native check reads this file.
  const std::string path = scratch.Path("closed.avi");
  std::string reason;
  ASSERT_TRUE(controller->Start(ActiveSource::RecordFolder, path, ExportKind::kAvi, &reason)) << reason;
  ASSERT_TRUE(PumpUntil([&] { return controller->Progress().ShownPercent() >= 2; }, 60000));
  // Returns only after the worker has ended, so the file can be read straight away without pumping
  // messages.
  controller->StopAndJoin();
  EXPECT_FALSE(controller->IsRunning());
  // Nothing is shown while the program closes, and the file is complete.
  EXPECT_EQ(finishedCount.load(), 0);
  const testing::AviFileRead avi = testing::ReadAviFile(path);
  EXPECT_TRUE(avi.ok) << avi.error;
}

TEST_F(ExportWine, OutputThatCannotBeOpenedStartsNothing) {
  OpenFolder("export_refused", {{0, 6}}, 0, 5);
  std::string reason;
  // The folder does not exist, so opening the file fails. The path below has 304 characters, and
  // its own reason shows that the length is told apart from a failed open.
  EXPECT_FALSE(controller->Start(ActiveSource::RecordFolder, scratch.Path("no\\such\\folder\\x.avi"), ExportKind::kAvi,
                                 &reason));
  EXPECT_EQ(reason, AviResultText(kAviFileOpenFailed));
  EXPECT_FALSE(
      controller->Start(ActiveSource::RecordFolder, std::string(300, 'x') + ".avi", ExportKind::kAvi, &reason));
  EXPECT_EQ(reason, AviResultText(kAviPathTooLong));
  EXPECT_FALSE(controller->IsRunning());
  // A refused start must leave the engine in normal playback, or it would stay in export mode with
  // no worker to end it.
  EXPECT_FALSE(engine->IsExporting());
}

}  // namespace
}  // namespace player
