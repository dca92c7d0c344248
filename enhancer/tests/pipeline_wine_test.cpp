// The decode and playback pipeline under Wine with the real libraries:
// record files of 'INT$' (decode.dll), 'XVID' (the codec dispatcher) and
// 'IJPG' (Tesvik.dll) frames, decoded by the bridge in file order and from
// the middle of groups; played by the player through the queues and the
// real Pimora.dll, whose results come back by SendMessage to a window of
// this thread; and the stop sequence with and without the plug-in, with
// requests and results still queued.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/scratch_dir.h"
#include "enhancer/codec_bridge.h"
#include "enhancer/decode_dll_channels.h"
#include "enhancer/enhancer_player.h"
#include "enhancer/request_reply_queues.h"
#include "enhancer/testing/stream_files.h"
#include "enhancer/win32/codec_bridge_win32.h"
#include "enhancer/win32/decode_dll_loader.h"
#include "enhancer/win32/plugin_host.h"
#include "fixtures/dvr_folder_builder.h"

namespace enhancer {
namespace {

using Bytes = std::vector<uint8_t>;

// Files of this test program, in a scratch folder removed at exit.
std::string Scratch(const std::string& name) {
  // Created on the first call and shared by the tests of this program, so each test has to pick
  // file names of its own.
  static const base::testing::ScratchDir dir("enhancer-pipeline");
  return dir.Path(name);
}

// Where the build puts Pimora.dll and Tesvik.dll.
std::string BinFolder() { return base::testing::ProgramPath(SUITE_BIN_DIR) + "\\"; }

// Makes a YUY2 picture: brightness in the first byte of each pixel, U on even columns and V on odd
// ones. An 80 x 80 square moves 3 pixels right and 1 down per frame, and the background shifts
// too, so consecutive frames differ.
Bytes MovingPicture(int width, int height, int frame) {
  Bytes picture(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool square = x >= 20 + 3 * frame && x < 100 + 3 * frame && y >= 40 + frame && y < 120 + frame;
      uint8_t* p = &picture[(size_t(y) * width + x) * 2];
      p[0] = uint8_t(square ? 230 : 30 + (x + y + frame) % 160);
      p[1] = uint8_t((x & 1) == 0 ? 100 + y / 3 : 150 - x / 6);
    }
  return picture;
}

// Frames encoded by the dispatcher ('XVID' with a key frame every 12, or 'MJPG').
std::vector<Bytes> Encode(uint32_t fourcc, int width, int height, int count, std::vector<bool>* keys) {
  std::vector<Bytes> frames;
  CodecHandle* encoder = ORV_AcquireCodec4CC(fourcc, ORV_MODE_ENCODE);
  // Failures give an empty or short list instead of an error; MakeFiles compares the counts.
  if (encoder == nullptr) return frames;
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = ORV_CODEC_PARAMS_SIZE;
  ORV_GetParam(encoder, &params);
  // Set again after the read, so ORV_SetParam gets this size whatever ORV_GetParam left in the
  // field.
  params.size = ORV_CODEC_PARAMS_SIZE;
  params.format = kFourCcYuy2;
  params.width = width;
  params.height = height;
  params.quality = 80;
  params.keyInterval = 12;
  if (ORV_SetParam(encoder, &params) == ORV_OK && ORV_EncodeStart(encoder) == ORV_OK) {
    Bytes out(size_t(width) * height * 4);
    for (int i = 0; i < count; ++i) {
      const Bytes source = MovingPicture(width, height, i);
      // Both values go in and come back: length enters as the room in the buffer and returns as
      // the encoded size, key enters as a request and returns as what the codec made.
      int length = int(out.size());
      int key = i % 12 == 0 ? 1 : 0;
      if (ORV_EncodeFrame(encoder, source.data(), out.data(), &length, &key) != ORV_OK || length <= 0) break;
      frames.emplace_back(out.begin(), out.begin() + length);
      if (keys) keys->push_back(key != 0);
    }
    ORV_EncodeEnd(encoder);
  }
  ORV_ReleaseCodec(encoder);
  return frames;
}

struct Files {
  std::string xvid, intd, ijpg;
  size_t xvidFrames = 0, intFrames = 0, ijpgFrames = 0;
};

// The files are made once, by the first test that asks, and a failed check in here is reported
// under that test. The codec library is opened and closed again inside, before the tests build
// their bridges.
const Files& MakeFiles() {
  static Files files = [] {
    Files f;
    ORV_CodecInit(0, 0);
    std::vector<bool> keys;
    const std::vector<Bytes> xvid = Encode(kFourCcXvid, 352, 288, 36, &keys);
    const std::vector<Bytes> jpeg = Encode(base::MakeFourCc('M', 'J', 'P', 'G'), 352, 288, 12, nullptr);
    EXPECT_EQ(xvid.size(), 36u);
    EXPECT_EQ(jpeg.size(), 12u);
    // The layout below cuts the stream into groups of 12, so the encoder's key frames have to fall
    // on 0, 12 and 24 and nowhere else.
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], i % 12 == 0) << i;

    testing::StreamLayout layout;
    layout.fourcc = kFourCcXvid;
    layout.groups = 3;
    layout.groupLength = 12;
    layout.frameMs = 80;
    layout.payload = [&](int index, bool) { return xvid[size_t(index)]; };
    f.xvid = Scratch("xvid.dvr");
    testing::WriteStreamFile(f.xvid, layout);
    f.xvidFrames = 36;

    // The layout is reused, so the 80 ms frame time carries over. Motion JPEG pictures do not
    // depend on each other, which leaves the group length of 4 free to choose.
    layout.fourcc = kFourCcIjpg;
    layout.groups = 3;
    layout.groupLength = 4;
    layout.payload = [&](int index, bool) { return jpeg[size_t(index)]; };
    f.ijpg = Scratch("ijpg.dvr");
    testing::WriteStreamFile(f.ijpg, layout);
    f.ijpgFrames = 12;

    // Real recorder-style 'INT$' records: VOL header + MPEG-4 VOP, audio each second.
    fixtures::BuiltDvrFile built;
    built.dvrPath = Scratch("int.dvr");
    built.idxPath = Scratch("int.idx");
    built.records =
        fixtures::MakeChannelRecords(0, storage::FileTime::FromTicks(128000000000000000ull), 2, 352, 288, true);
    fixtures::WriteDvrFile(built, true);
    // Audio records are left out because the count is later compared with decoded pictures.
    for (const auto& r : built.records) f.intFrames += r.info.frameType != storage::kFrameTypeAudio;
    f.intd = built.dvrPath;
    ORV_CodecClose();
    return f;
  }();
  return files;
}

// The bridge over the real libraries: the linked dispatcher, Tesvik.dll from
// the build's folder, decode.dll beside this program.
struct RealBridge {
  // The bridge holds pointers to the three members above it, so it has to be declared last: it is
  // then built after them and destroyed before them.
  LinkedDispatcher dispatcher;
  FolderJpegLibrary jpeg{BinFolder()};
  CDecodeDllChannels channels{std::make_unique<FolderDecodeDllLoader>()};
  CodecBridge bridge{&dispatcher, &jpeg, &channels};
  RealBridge() { bridge.InitCodecs(); }
  ~RealBridge() { bridge.ExitCodecs(); }
};

// frame.data points into payload, so payload must not be resized or replaced while the reader is
// in use.
struct Reader {
  storage::CDvrRecordFile file{storage::DvrFileLimits::Enhancer()};
  Bytes payload = Bytes(1024000);
  storage::FrameInfo frame;
  explicit Reader(const std::string& path) {
    frame.data = payload.data();
    frame.capacity = uint32_t(payload.size());
    EXPECT_TRUE(file.OpenWithTailCheck(path)) << path;
  }
};

// Pictures are keyed by sequence number, so a test can look up the same frame after reaching it
// another way. The keyed-stream test also reads its locked file through here, which means
// DecodeRecord is expected to return true for locked records as well.
std::map<uint32_t, Bytes> DecodeInOrder(const std::string& path, CodecBridge& bridge) {
  std::map<uint32_t, Bytes> pictures;
  Reader r(path);
  if (!r.file.ReadFirstRecord(&r.frame)) return pictures;
  do {
    // In a do-while loop, continue jumps to the condition, so the next record is still read.
    if (r.frame.frameType == storage::kFrameTypeAudio) continue;
    Bytes picture(size_t(r.frame.width) * r.frame.height * 2);
    EXPECT_TRUE(bridge.DecodeRecord(picture.data(), picture.size(), &r.frame, &r.file)) << r.frame.sequence;
    pictures[r.frame.sequence] = std::move(picture);
  } while (r.file.ReadNextRecord(&r.frame, true));
  return pictures;
}

TEST(EnhancerPipelineWine, RealDecodersGiveTheSamePictureFromTheMiddleOfAGroup) {
  const Files& files = MakeFiles();
  for (const auto& [path, count] : {std::pair<std::string, size_t>{files.xvid, files.xvidFrames},
                                    {files.intd, files.intFrames},
                                    {files.ijpg, files.ijpgFrames}}) {
    SCOPED_TRACE(path);
    RealBridge sequential;
    ASSERT_TRUE(sequential.bridge.JpegAvailable()) << sequential.bridge.JpegLoadError();
    const auto expected = DecodeInOrder(path, sequential.bridge);
    ASSERT_EQ(expected.size(), count);
    // Pictures move: consecutive frames differ, so a stale picture would show.
    EXPECT_NE(expected.begin()->second, std::next(expected.begin())->second);

    // Last frame first: each decode starts from the middle of a group.
    RealBridge seeking;
    int checked = 0;
    // One bridge serves the whole backward walk, so its decoder has just handled a later frame
    // when an earlier one is asked for. Leftover state from that frame would show as a difference
    // from the in-order picture.
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
      // For the XviD file, 14 frames cover the last group of 12 and cross into the group before
      // it; the 12 JPEG frames are all checked.
      if (++checked > 14) break;  // two groups' worth is enough
      // A fresh reader walks from the first record to the wanted one without decoding anything on
      // the way. The bridge gets just the target record and the file, and has to find for itself
      // what that frame depends on.
      Reader r(path);
      ASSERT_TRUE(r.file.ReadFirstRecord(&r.frame));
      while (r.frame.sequence < it->first) ASSERT_TRUE(r.file.ReadNextRecord(&r.frame, true));
      Bytes picture(it->second.size());
      ASSERT_TRUE(seeking.bridge.DecodeRecord(picture.data(), picture.size(), &r.frame, &r.file));
      EXPECT_TRUE(picture == it->second) << "frame " << it->first;
    }
  }
}

// ---- The pipeline ----

RequestReplyQueues* g_queues = nullptr;

// Runs on the window's thread whenever that thread dispatches messages. g_queues is null while the
// window is being created and again while it is destroyed, and messages then get the default
// handling.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_queues && RoutePluginNotification(*g_queues, message, wparam, lparam)) return 0;
  return ::DefWindowProcA(hwnd, message, wparam, lparam);
}

class Counter : public ReplyHandler, public PlayerHost {
 public:
  void OnThumbnail(const PluginResult&) override { ++thumbnails; }
  void OnOriginalThumbnail(const PluginResult&) override { ++originals; }
  void OnProcessedFrame(const PluginResult& r) override {
    ++frames;
    width = r.header.width;
    height = r.header.height;
  }
  void OnTimeLabel(const storage::FrameInfo&, const std::string&, bool, int) override { ++labels; }
  void OnPlayButtonReleased(bool) override {}
  std::atomic<int> thumbnails{0}, originals{0}, frames{0}, labels{0};
  std::atomic<int> width{0}, height{0};
};

// The main dialog's share of the pipeline, in its start and stop order.
struct Dialog {
  // Declaration order matters: the queues and the player are handed pointers to the members above
  // them, so those have to be built first and destroyed last.
  HWND window = nullptr;
  RealBridge codecs;
  NamedFrameGate gate;
  BusRequestTarget target;
  Counter counter;
  RequestReplyQueues queues;
  CPluginLoader loader;
  EnhancerPlayer player;
  bool pluginLoaded = false;

  explicit Dialog(const std::string& pluginFolder)
      : queues(
            &gate, &target, &counter, [this] { return codecs.bridge.LockState(); }, QueueTiming{10, 10}),
        loader(pluginFolder),
        player(&codecs.bridge, &queues, &counter, PlayerTiming{10, 20, 5000}) {
    // Two tests build a Dialog in one process. The second registration fails because the class
    // name is taken, and its window is then made from the first one, which has the same window
    // procedure.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DialogProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "EnhancerPipelineTest";
    ::RegisterClassA(&wc);
    window = ::CreateWindowA("EnhancerPipelineTest", "pipeline", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                             wc.hInstance, nullptr);
    // Set before the plug-in is loaded and shown, so that its first notification already finds the
    // queues.
    g_queues = &queues;
    pluginLoaded = loader.Create(window);
    // OnInitDialog places the panel, which starts the plug-in's worker.
    RECT panel{0, 0, 200, 500};
    BusSend(kBusIdPluginHost, imgproc::kPnlShow, reinterpret_cast<intptr_t>(&panel),
            reinterpret_cast<intptr_t>(&window));
    queues.Start();
    player.Start();
  }
  // Pumps this thread's messages until done() or the limit.
  template <typename F>
  bool PumpUntil(F done, int ms = 30000) {
    // The unsigned subtraction below stays right when the tick count wraps around to zero.
    const DWORD start = ::GetTickCount();
    while (!done()) {
      if (::GetTickCount() - start > DWORD(ms)) return false;
      // A SendMessage from another thread is delivered only while this thread handles messages.
      // Sleeping without this call would leave the sender blocked and done() might not come true.
      PumpWaitingMessages();
      ::Sleep(2);
    }
    return true;
  }
  // Exit: player, request thread, plug-in, reply thread, event.
  DWORD Stop() {
    const DWORD start = ::GetTickCount();
    player.RequestQuit();
    // Join does not handle messages, so the wait happens here first. If the player were waiting
    // for something that needs this window, going straight to Join could block both threads for
    // good.
    PumpUntil([this] { return !player.IsAlive(); });
    player.Join();
    // The two queue stops take the pump as an argument, so messages are handled while they wait.
    // The plug-in is unloaded between them: no new requests reach it by then, and its last results
    // still have a reply thread.
    queues.StopRequests(PumpWaitingMessages);
    loader.Destroy();
    queues.StopReplies(PumpWaitingMessages);
    return ::GetTickCount() - start;
  }
  // The pointer is cleared first because DestroyWindow sends messages to DialogProc, and the
  // queues themselves go away right after this body.
  ~Dialog() {
    g_queues = nullptr;
    ::DestroyWindow(window);
  }
};

TEST(EnhancerPipelineWine, FilesPlayThroughPimoraAndExitCompletesWithItemsQueued) {
  const Files& files = MakeFiles();
  Dialog dialog(BinFolder());
  ASSERT_TRUE(dialog.pluginLoaded) << dialog.loader.Host()->LoadError();
  EXPECT_EQ(dialog.loader.PluginFile(), "Pimora.dll");
  EXPECT_TRUE(dialog.gate.Named());
  int expectedFrames = 0;
  for (const auto& [path, count] : {std::pair<std::string, size_t>{files.xvid, files.xvidFrames},
                                    {files.intd, files.intFrames},
                                    {files.ijpg, files.ijpgFrames}}) {
    SCOPED_TRACE(path);
    const OpenResult opened = dialog.player.OpenFile(path);
    ASSERT_TRUE(opened.opened && opened.shown);
    dialog.player.Command(kCmdPlay);
    // The counter is not reset between files, so the target adds up: 36 after the first file, then
    // the INT$ frames, then 12 more.
    expectedFrames += int(count);
    // A paused player alone is not enough, since results come back later than the frames go out.
    // The equality also catches a frame delivered twice, because the wait then runs into its
    // limit.
    ASSERT_TRUE(dialog.PumpUntil([&] {
      return dialog.player.State() == PLAY_PAUSE && dialog.counter.frames == expectedFrames &&
             dialog.queues.PendingReplies() == 0;
    })) << dialog.counter.frames
        << " of " << expectedFrames;
    EXPECT_EQ(dialog.counter.width, 352);
    EXPECT_EQ(dialog.counter.height, 288);
  }
  EXPECT_GE(dialog.counter.originals, 3);
  auto result = dialog.queues.CurrentResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->header.bitCount, 24);
  EXPECT_EQ(result->pixels.size(), size_t(352 * 288 * 3));

  // BMP save on this (the window's) thread: the wait for the answer keeps
  // dispatching, so Pimora's SendMessage of 23016 gets through.
  const auto current = dialog.queues.FetchCurrent([] { return false; });
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->code, imgproc::kPnlNtfCurrent);
  EXPECT_EQ(current->pixels.size(), size_t(352 * 288 * 3));

  // Exit while playing, with settings and thumbnails queued.
  for (int i = 0; i < 12; ++i) dialog.queues.PostOriginal(imgproc::kWantThumbnail | imgproc::kWantMain);
  dialog.player.Command(kCmdFirst);
  dialog.player.Command(kCmdPlay);
  ::Sleep(30);
  // Started 30 ms into playing, so the stop meets a busy pipeline. The time limit turns a slow or
  // stuck shutdown step into a failure.
  const DWORD took = dialog.Stop();
  EXPECT_LT(took, 10000u);
  EXPECT_FALSE(dialog.queues.RequestThreadAlive());
  EXPECT_FALSE(dialog.queues.ReplyThreadAlive());
  EXPECT_FALSE(dialog.loader.Host());
  // Copies of the queues: whole after Pimora.dll was freed.
  result = dialog.queues.CurrentResult();
  // The pixels must belong to the queues and not to the library, whose memory is gone once it is
  // unloaded.
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->pixels.size(), size_t(352 * 288 * 3));
}

TEST(EnhancerPipelineWine, WithoutAPlugInPlayingGoesOnAndExitCompletes) {
  const Files& files = MakeFiles();
  const std::string empty = Scratch("no-plugin");
  ::CreateDirectoryA(empty.c_str(), nullptr);
  Dialog dialog(empty + "\\");
  EXPECT_FALSE(dialog.pluginLoaded);
  // The default name is reported even though the folder is empty; the host object exists too and
  // holds the load error.
  EXPECT_EQ(dialog.loader.PluginFile(), "Pimora.dll");
  EXPECT_FALSE(dialog.loader.Host()->LoadError().empty());
  ASSERT_TRUE(dialog.player.OpenFile(files.xvid).opened);
  dialog.player.Command(kCmdPlay);
  ASSERT_TRUE(dialog.PumpUntil([&] { return dialog.player.State() == PLAY_PAUSE; }));
  EXPECT_EQ(dialog.counter.labels, int(files.xvidFrames));  // every frame went its way
  EXPECT_EQ(dialog.counter.frames, 0);                      // none came back
  // These requests have no plug-in to go to, and together with the restarted play they must not
  // hold up the exit.
  for (int i = 0; i < 5; ++i) dialog.queues.PostOriginal(imgproc::kWantThumbnail);
  dialog.player.Command(kCmdPlay);
  EXPECT_LT(dialog.Stop(), 10000u);
}

TEST(EnhancerPipelineWine, ThePlugInIsChosenFromTheProgramFolderOnly) {
  const std::string pimora = BinFolder() + "Pimora.dll";
  struct Case {
    const char* folder;
    std::vector<std::pair<const char*, bool>> files;  // name, a real copy of the plug-in (else text)
    const char* chosen;
    bool loads;
  };
  // The rows show which names beat the default: they start with PX, in either case, and end in
  // .DLL. XPX_A.DLL has the letters in the wrong place and PX_B.DLL.txt ends wrongly, so
  // Pimora.dll is kept there.
  const Case cases[] = {
      {"both", {{"Pimora.dll", true}, {"PX_NEW.DLL", true}}, "PX_NEW.DLL", true},
      {"default", {{"Pimora.dll", true}, {"XPX_A.DLL", true}, {"PX_B.DLL.txt", true}}, "Pimora.dll", true},
      // A chosen name that does not load is not replaced by the default.
      {"broken", {{"Pimora.dll", true}, {"px_bad.dll", false}}, "px_bad.dll", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = Scratch(std::string("plugins-") + c.folder);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    for (const auto& [name, real] : c.files) {
      const std::string path = folder + "\\" + name;
      if (real) {
        ASSERT_TRUE(::CopyFileA(pimora.c_str(), path.c_str(), FALSE));
      } else {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("not a library", f);
        std::fclose(f);
      }
    }
    CPluginLoader loader(folder + "\\");
    const HWND none = nullptr;
    EXPECT_EQ(loader.Create(none), c.loads);
    EXPECT_EQ(loader.PluginFile(), c.chosen);
    EXPECT_EQ(loader.Host()->IsLoaded(), c.loads);
    // Bus messages reach a loaded plug-in only.
    int enable = 1;
    EXPECT_EQ(BusSend(kBusIdPluginHost, imgproc::kPnlEnable, reinterpret_cast<intptr_t>(&enable), 0), c.loads ? 1 : 0);
    loader.Destroy();
    // After Destroy the answer is 0 in the loading cases too, so unloading has to take the plug-in
    // off the bus.
    EXPECT_EQ(BusSend(kBusIdPluginHost, imgproc::kPnlEnable, reinterpret_cast<intptr_t>(&enable), 0), 0);
  }
}

TEST(EnhancerPipelineWine, TheFrameEventToleratesAnExistingName) {
  {
    // Left behind reset by someone else: taken over and signalled.
    HANDLE existing = ::CreateEventA(nullptr, TRUE, FALSE, "DecodeEvent");
    ASSERT_NE(existing, nullptr);
    NamedFrameGate gate;
    EXPECT_TRUE(gate.Named());
    EXPECT_TRUE(gate.Existed());
    EXPECT_TRUE(gate.IsSignalled());
    // The gate starts signalled, so the first wait succeeds at once and resets it. The second
    // finds it reset, and its callback returning true ends the wait with false; a callback
    // returning false there would wait on.
    EXPECT_TRUE(gate.WaitAndReset([] { return false; }));
    EXPECT_FALSE(gate.WaitAndReset([] { return true; }));
    ::CloseHandle(existing);
  }
  {
    // The name taken by another kind of object: an unnamed event serves.
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, "DecodeEvent");
    // Works only because the first block's event is gone: a kernel object's name becomes free when
    // its last handle is closed.
    ASSERT_NE(mutex, nullptr);
    NamedFrameGate gate;
    EXPECT_FALSE(gate.Named());
    EXPECT_TRUE(gate.WaitAndReset([] { return false; }));
    gate.Signal();
    EXPECT_TRUE(gate.IsSignalled());
    ::CloseHandle(mutex);
  }
}

TEST(EnhancerPipelineWine, AKeyedStreamIsLockedWithoutItsKeyWordsAndOpensWithThem) {
  ORV_CodecInit(0, 0);
  CodecHandle* encoder = ORV_AcquireCodec4CC(kFourCcXvid, ORV_MODE_ENCODE);
  ASSERT_NE(encoder, nullptr);
  CodecParams params;
  std::memset(&params, 0, sizeof params);
  params.size = ORV_CODEC_PARAMS_SIZE;
  ORV_GetParam(encoder, &params);
  params.size = ORV_CODEC_PARAMS_SIZE;
  params.format = kFourCcYuy2;
  params.width = 352;
  params.height = 288;
  // Twelve frames with a key frame every 6 match the two groups of 6 in the layout below.
  params.keyInterval = 6;
  params.keyWord1 = 0x1234567;
  params.keyWord2 = 0x7654321;
  ASSERT_EQ(ORV_SetParam(encoder, &params), ORV_OK);
  ORV_EncodeStart(encoder);
  std::vector<Bytes> frames;
  Bytes out(352 * 288 * 4);
  for (int i = 0; i < 12; ++i) {
    const Bytes source = MovingPicture(352, 288, i);
    int length = int(out.size());
    int key = i % 6 == 0;
    ASSERT_EQ(ORV_EncodeFrame(encoder, source.data(), out.data(), &length, &key), ORV_OK);
    frames.emplace_back(out.begin(), out.begin() + length);
  }
  ORV_EncodeEnd(encoder);
  ORV_ReleaseCodec(encoder);
  ORV_CodecClose();
  testing::StreamLayout layout;
  layout.fourcc = kFourCcXvid;
  layout.groups = 2;
  layout.groupLength = 6;
  layout.payload = [&](int index, bool) { return frames[size_t(index)]; };
  const std::string path = Scratch("keyed.dvr");
  testing::WriteStreamFile(path, layout);

  RealBridge locked;
  // The pictures are dropped, since only the lock state matters here. It is read after decoding
  // because the bridge learns from the frames whether its key words fit.
  DecodeInOrder(path, locked.bridge);
  EXPECT_EQ(locked.bridge.LockState(), LOCK_LOCKED);
  RealBridge unlocked;
  // The words are set before the first record is decoded, so the stream opens from its first frame
  // and all 12 pictures come out.
  unlocked.bridge.SetKeyWords(0x1234567, 0x7654321);
  const auto pictures = DecodeInOrder(path, unlocked.bridge);
  EXPECT_EQ(unlocked.bridge.LockState(), LOCK_UNLOCKED);
  EXPECT_EQ(pictures.size(), 12u);
}

}  // namespace
}  // namespace enhancer
