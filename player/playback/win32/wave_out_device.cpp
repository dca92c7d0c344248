/*
 * Plays buffers through the Windows wave-out functions, with one header per buffer slot. The order
 * is Open, then Prepare and Submit for a slot, polling IsDone until the buffer has played, then
 * Unprepare, and Close at the end.
 */
#include "player/playback/win32/wave_out_device.h"

namespace player {

static bool ValidSlot(int slot) { return slot >= 0 && slot < CWaveOutPlayer::kMaxBuffers; }

bool WaveOutDevice::Open(const WaveFormat& f) {
  // A device already open keeps its format; a new format needs a Close first.
  if (handle_) return true;
  WAVEFORMATEX format{};
  format.wFormatTag = f.formatTag;
  format.nChannels = f.channels;
  format.nSamplesPerSec = f.samplesPerSecond;
  format.nAvgBytesPerSec = f.bytesPerSecond;
  format.nBlockAlign = f.blockAlign;
  format.wBitsPerSample = f.bitsPerSample;
  HWAVEOUT h = nullptr;
  // No callback is asked for, so the end of a buffer is seen by polling its header flags in
  // IsDone.
  if (waveOutOpen(&h, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
  handle_ = h;
  return true;
}

void WaveOutDevice::Close() {
  if (!handle_) return;
  // waveOutClose fails while buffers are still queued; the reset hands them back first.
  waveOutReset(handle_);
  waveOutClose(handle_);
  handle_ = nullptr;
}

bool WaveOutDevice::Prepare(int slot, uint8_t* data, uint32_t length) {
  if (!handle_ || !ValidSlot(slot)) return false;
  WAVEHDR& h = headers_[static_cast<size_t>(slot)];
  // Clears the flags of the slot's last use, so the slot must not be queued any more.
  h = WAVEHDR{};
  h.lpData = reinterpret_cast<LPSTR>(data);
  h.dwBufferLength = length;
  h.dwLoops = 1;
  return waveOutPrepareHeader(handle_, &h, sizeof h) == MMSYSERR_NOERROR;
}

void WaveOutDevice::Unprepare(int slot) {
  if (handle_ && ValidSlot(slot))
    waveOutUnprepareHeader(handle_, &headers_[static_cast<size_t>(slot)], sizeof(WAVEHDR));
}

bool WaveOutDevice::Submit(int slot) {
  if (!handle_ || !ValidSlot(slot)) return false;
  return waveOutWrite(handle_, &headers_[static_cast<size_t>(slot)], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
}

bool WaveOutDevice::IsDone(int slot) {
  // A slot that was never submitted also counts as done, because it is not in the queue.
  return !ValidSlot(slot) || (headers_[static_cast<size_t>(slot)].dwFlags & WHDR_DONE) != 0 ||
         (headers_[static_cast<size_t>(slot)].dwFlags & WHDR_INQUEUE) == 0;
}

void WaveOutDevice::Reset() {
  if (handle_) waveOutReset(handle_);
}

bool WaveOutDevice::SetVolume(uint32_t v) { return handle_ && waveOutSetVolume(handle_, v) == MMSYSERR_NOERROR; }

bool WaveOutDevice::GetVolume(uint32_t& v) {
  DWORD value = 0;
  if (!handle_ || waveOutGetVolume(handle_, &value) != MMSYSERR_NOERROR) return false;
  v = value;
  return true;
}

}  // namespace player
