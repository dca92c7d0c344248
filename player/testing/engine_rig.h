// EngineRig: everything a playback engine needs besides its source, built
// once: fake decoders, tile output, panel and timer, an audio decoder, a
// wave-out player on a recording device, the frame buffers and the
// context's flags. A test takes the services (replacing a field where it
// needs a real part) and builds an engine over its own source:
//
//   EngineRig rig;
//   CDvrPlayer player(rig.Dvr(folder));
//   CHddPlayer disk(rig.Hdd(fakeDisk, context));  // on the context's buffers
#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "player/playback/dvr_player.h"
#include "player/playback/hdd_player.h"
#include "player/playback/playback_context.h"
#include "player/testing/engine_fakes.h"

namespace player {

class EngineRig {
 public:
  // The fake decoders skip this many bytes before the tag they copy: the
  // 29-byte stream header for frames read from a disk, 0 for record files.
  explicit EngineRig(size_t frameHeaderBytes = 0) : decoders(frameHeaderBytes) {}
  EngineRig(const EngineRig&) = delete;
  EngineRig& operator=(const EngineRig&) = delete;

  FakeDecoders decoders;
  FakeAudioDecoder audio;
  FakeOutput output;
  FakePanel panel;
  FakeTimer timer;
  std::shared_ptr<RecordingWaveDevice::State> device = std::make_shared<RecordingWaveDevice::State>();
  CWaveOutPlayer wave{std::make_unique<RecordingWaveDevice>(device)};
  FrameBuffers buffers;
  std::atomic<bool> soundOff{false};
  std::atomic<int> ticks{0};

  // Every service from the rig.
  EngineServices Services() {
    EngineServices s;
    s.decoders = &decoders;
    s.output = &output;
    s.timer = &timer;
    s.audioDecoder = &audio;
    s.panel = &panel;
    s.waveOut = &wave;
    s.buffers = &buffers;
    s.soundOff = &soundOff;
    return s;
  }
  // The context's wave-out, buffers and sound flag with the rig's fakes.
  EngineServices Services(CPlaybackContext& context) {
    EngineServices s = context.SharedServices();
    s.decoders = &decoders;
    s.output = &output;
    s.timer = &timer;
    s.audioDecoder = &audio;
    s.panel = &panel;
    return s;
  }

  HddPlayerDeps Hdd(IDiskEventSource& source) { return HddPlayerDeps{&source, Services(), &ticks}; }
  HddPlayerDeps Hdd(IDiskEventSource& source, CPlaybackContext& context) {
    return HddPlayerDeps{&source, Services(context), &context.TickCounter()};
  }
  DvrPlayerDeps Dvr(IRecordFolderSource& source) { return DvrPlayerDeps{&source, Services()}; }
  DvrPlayerDeps Dvr(IRecordFolderSource& source, CPlaybackContext& context) {
    return DvrPlayerDeps{&source, Services(context)};
  }

  // What a run showed, taken from the fake output and decoders: every tile
  // drawn in order (channel, with a picture, the picture's tag) and each
  // channel's decoded frames in order.
  struct Shown {
    std::vector<std::tuple<int, bool, uint32_t>> draws;
    std::map<int, std::vector<uint32_t>> decodes;
  };
  Shown TakeShown() {
    Shown shown;
    for (const DrawnTile& d : output.Take()) shown.draws.emplace_back(d.channel, d.withFrame, d.tag);
    std::lock_guard<std::mutex> g(decoders.m);
    for (auto [ch, tag] : decoders.log) shown.decodes[ch].push_back(tag);
    decoders.log.clear();
    return shown;
  }

  // Bytes the wave-out device was given to play.
  size_t PlayedBytes() const {
    size_t n = 0;
    for (const auto& b : device->played) n += b.size();
    return n;
  }
};

}  // namespace player
