// IWaveOutDevice over the system's wave-out device (Windows build only).
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <array>

#include "player/playback/wave_out_player.h"

namespace player {

class WaveOutDevice : public IWaveOutDevice {
 public:
  // Stops playback and frees the device if the owner did not call Close.
  ~WaveOutDevice() override { Close(); }
  bool Open(const WaveFormat& format) override;
  void Close() override;
  bool Prepare(int slot, uint8_t* data, uint32_t length) override;
  void Unprepare(int slot) override;
  bool Submit(int slot) override;
  bool IsDone(int slot) override;
  void Reset() override;
  bool SetVolume(uint32_t leftAndRight) override;
  bool GetVolume(uint32_t& leftAndRight) override;

 private:
  // Null while the device is closed.
  HWAVEOUT handle_ = nullptr;
  // The system keeps using a header's address from Prepare until Unprepare, so this object must
  // stay where it is while buffers are prepared.
  std::array<WAVEHDR, CWaveOutPlayer::kMaxBuffers> headers_{};
};

}  // namespace player
