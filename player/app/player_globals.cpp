/*
 * Builds and owns the single set of playback objects and wires them together. The constructor
 * gives the disk engine and the folder engine common audio and panel services, then separate
 * decoders, output and timer, and registers both with the playback context. Callers reach the
 * parts through the PlayerPlayback interface. Shutdown goes through StopAll, which also runs from
 * the destructor before any member is destroyed.
 */
#include "player/app/player_globals.h"

#include <memory>

#include "player/playback/win32/ddraw_tile_output.h"
#include "player/playback/win32/mm_playback_timer.h"
#include "player/playback/storage_sources.h"
#include "player/playback/win32/video_decoders.h"
#include "player/playback/win32/wave_out_device.h"

namespace player {

namespace {

class PlayerPlaybackImpl : public PlayerPlayback {
 public:
  PlayerPlaybackImpl()
      : context_(std::make_unique<WaveOutDevice>()),
        diskSource_(database_),
        hddOutput_(renderer_, nullptr),
        dvrOutput_(renderer_, nullptr) {
    DEVMODEA mode{};
    // Windows requires the structure size to be set before the call. If the query fails, both
    // saved dimensions stay 0.
    mode.dmSize = sizeof mode;
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
      displayWidth_ = static_cast<int>(mode.dmPelsWidth);
      displayHeight_ = static_cast<int>(mode.dmPelsHeight);
    }
    // The database hands the decoder format of each selected event to the
    // disk engine's decoders.
    database_.SetDecoderFormatCallback([this](const storage::DecoderInputFormat& f) {
      for (int ch = 0; ch < kChannelCount; ++ch) hddDecoders_.Open(ch, f.width, f.height);
    });
    // Common starting point for both engines. The audio decoder and panel set here reach both, so
    // they must be filled in before either dependency structure is built.
    EngineServices shared = context_.SharedServices();
    shared.audioDecoder = &audio_;
    shared.panel = &panel_;
    HddPlayerDeps h{&diskSource_, shared, &context_.TickCounter()};
    h.services.decoders = &hddDecoders_;
    h.services.output = &hddOutput_;
    h.services.timer = &hddTimer_;
    hdd_ = std::make_unique<CHddPlayer>(h);
    DvrPlayerDeps d{&folderFiles_, shared};
    d.services.decoders = &dvrDecoders_;
    d.services.output = &dvrOutput_;
    d.services.timer = &dvrTimer_;
    dvr_ = std::make_unique<CDvrPlayer>(d);
    // The context receives plain pointers, while ownership stays with the unique_ptr members.
    context_.SetEngine(ActiveSource::RecorderDisk, hdd_.get());
    context_.SetEngine(ActiveSource::RecordFolder, dvr_.get());
  }
  // Playback is stopped while engines, timers, outputs and database all still exist; member
  // destruction starts only after this body.
  ~PlayerPlaybackImpl() override { StopAll(); }

  bool Ready() const override { return context_.Ready(); }
  CPlaybackContext& Context() override { return context_; }
  storage::CDiskDatabase& Database() override { return database_; }
  CHddPlayer& Hdd() override { return *hdd_; }
  CDvrPlayer& Dvr() override { return *dvr_; }
  ForwardingPanel& Panel() override { return panel_; }
  void SetVideoWindow(HWND window) override {
    hddOutput_.SetWindow(window);
    dvrOutput_.SetWindow(window);
  }
  IVideoEngine* ActiveEngine() override { return context_.ActiveEngine(); }
  IDiskEventSource& DiskSource() override { return diskSource_; }
  IRecordFolderSource& FolderSource() override { return folderFiles_; }
  IChannelDecoders& HddDecoders() override { return hddDecoders_; }
  IChannelDecoders& DvrDecoders() override { return dvrDecoders_; }
  IAudioBlockDecoder& AudioDecoder() override { return audio_; }
  int SavedDisplayWidth() const override { return displayWidth_; }
  int SavedDisplayHeight() const override { return displayHeight_; }
  void StopAll() override {
    // Closing the disk is passed in as a callback, so the context decides when in its stop
    // sequence the database is closed.
    context_.StopAll([this] { database_.CloseDisk(); });
  }

 private:
  // Members in construction order; destroyed in reverse after StopAll.
  CPlaybackContext context_;
  // Declaration order matters: the disk source is constructed from this database, and both outputs
  // from the renderer, so each must come after what it refers to.
  storage::CDiskDatabase database_;
  DiskDatabaseSource diskSource_;
  RecordFolderFiles folderFiles_;
  ChannelVideoDecoders hddDecoders_;
  ChannelVideoDecoders dvrDecoders_;
  ImaAdpcmSetDecoder audio_;
  SharedRenderer renderer_;
  DDrawTileOutput hddOutput_;
  DDrawTileOutput dvrOutput_;
  ForwardingPanel panel_;
  MmPlaybackTimer hddTimer_;
  MmPlaybackTimer dvrTimer_;
  // The engines come after the sources, decoders, outputs and timers whose addresses they were
  // given, so they are destroyed before them.
  std::unique_ptr<CHddPlayer> hdd_;
  std::unique_ptr<CDvrPlayer> dvr_;
  int displayWidth_ = 0;
  int displayHeight_ = 0;
};

}  // namespace

PlayerPlayback& ThePlayerPlayback() {
  // A function-local static is constructed on the first call, once even if threads race, and
  // destroyed at normal program exit.
  static PlayerPlaybackImpl playback;
  return playback;
}

}  // namespace player
