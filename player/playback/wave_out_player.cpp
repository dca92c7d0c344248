/*
 * Collects samples in a ring of buffers and submits a buffer to the device once it is full. Write
 * continues the current buffer across calls, so a partly filled one waits for more data, and Reset
 * or Close discards it. The methods ending in Locked expect the mutex to be held already, because
 * it is not recursive.
 */
#include "player/playback/wave_out_player.h"

#include <algorithm>
#include <cstring>

namespace player {

CWaveOutPlayer::CWaveOutPlayer(std::unique_ptr<IWaveOutDevice> device) : device_(std::move(device)) {}

// Members are destroyed in reverse order, so buffers_ would go before device_; closing first takes
// the memory back from the device while it still exists.
CWaveOutPlayer::~CWaveOutPlayer() { Close(); }

WaveFormat CWaveOutPlayer::FormatForKind(int kind) {
  WaveFormat f;
  if (kind == kMuLaw) {
    f.formatTag = 7;
    f.bitsPerSample = 8;
    f.blockAlign = 1;
    f.bytesPerSecond = 8000;
  }
  return f;
}

int CWaveOutPlayer::Open(int kind, int bufferBytes, int bufferCount, const WaveFormat* format) {
  std::lock_guard<std::mutex> guard(lock_);
  return OpenLocked(kind, bufferBytes, bufferCount, format);
}

int CWaveOutPlayer::OpenLocked(int kind, int bufferBytes, int bufferCount, const WaveFormat* format) {
  if (open_) return 1;
  kind_ = kind;
  bufferBytes_ = bufferBytes;
  bufferCount_ = std::clamp(bufferCount, 0, kMaxBuffers);
  fill_ = 0;
  current_ = 0;
  if (!device_ || bufferBytes <= 0 || bufferCount_ <= 0) return 0;
  // PCM and mu-law ignore a format passed in. It counts for other kinds, which without one get the
  // 16-bit PCM default.
  WaveFormat f = (kind == kPcm || kind == kMuLaw || !format) ? FormatForKind(kind) : *format;
  if (!device_->Open(f)) return 0;  // stays closed; the next OpenIfChanged tries again
  for (int i = 0; i < bufferCount_; ++i) {
    buffers_[i].assign(static_cast<size_t>(bufferBytes), 0);
    queued_[i] = false;
    if (!device_->Prepare(i, buffers_[i].data(), static_cast<uint32_t>(bufferBytes))) {
      // Slots 0 to i - 1 are prepared here: a failure at i = 2 unprepares 0 and 1 before the
      // device closes and the memory is freed.
      for (int j = 0; j < i; ++j) device_->Unprepare(j);
      device_->Close();
      for (auto& b : buffers_) std::vector<uint8_t>().swap(b);
      return 0;
    }
  }
  open_ = true;
  return 1;
}

int CWaveOutPlayer::OpenIfChanged(int kind, int bufferBytes, int bufferCount, const WaveFormat* format) {
  std::lock_guard<std::mutex> guard(lock_);
  if (open_ && kind == kind_ && bufferBytes == bufferBytes_) return 1;
  CloseLocked();
  return OpenLocked(kind, bufferBytes, bufferCount, format);
}

void CWaveOutPlayer::Write(const uint8_t* data, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!open_ || !data) return;
  while (length > 0) {
    // A buffer the device still holds is not overwritten: the rest of this
    // write is dropped until the device hands buffers back.
    if (queued_[current_]) {
      if (!device_->IsDone(current_)) {
        dropped_ += length;
        return;
      }
      queued_[current_] = false;
    }
    const size_t room = static_cast<size_t>(bufferBytes_ - fill_);
    if (length < room) {
      std::memcpy(buffers_[current_].data() + fill_, data, length);
      fill_ += static_cast<int>(length);
      return;
    }
    // With 1000-byte buffers, 900 bytes filled and 300 arriving, 100 complete this buffer and 200
    // go on to the next. An exact fit is submitted at once, so fill_ stays below bufferBytes_.
    std::memcpy(buffers_[current_].data() + fill_, data, room);
    data += room;
    length -= room;
    fill_ = 0;
    // A slot whose Submit fails counts as free, so the ring does not wait for the device to finish
    // with it.
    queued_[current_] = device_->Submit(current_);
    current_ = (current_ + 1) % bufferCount_;
  }
}

void CWaveOutPlayer::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  ResetLocked();
}

void CWaveOutPlayer::ResetLocked() {
  if (open_) {
    device_->Reset();
    queued_.fill(false);
  }
  fill_ = 0;
  current_ = 0;
}

void CWaveOutPlayer::Close() {
  std::lock_guard<std::mutex> guard(lock_);
  CloseLocked();
}

void CWaveOutPlayer::CloseLocked() {
  if (!open_) return;
  // The order matters: the reset brings queued slots back, then they are unprepared, and the
  // memory is freed last because the device may use it until then.
  ResetLocked();
  for (int i = 0; i < bufferCount_; ++i) device_->Unprepare(i);
  device_->Close();
  for (auto& b : buffers_) std::vector<uint8_t>().swap(b);
  open_ = false;
}

void CWaveOutPlayer::SetVolume(int percent) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!open_) return;
  // The same 16-bit level goes into both halves: 50 percent gives 32767, or 0x7FFF7FFF for the two
  // channels.
  const uint32_t v = static_cast<uint32_t>(std::clamp(percent, 0, 100)) * 65535u / 100u;
  device_->SetVolume((v << 16) | v);
}

int CWaveOutPlayer::GetVolume() {
  std::lock_guard<std::mutex> guard(lock_);
  uint32_t v = 0;
  if (!open_ || !device_->GetVolume(v)) return 0;
  return static_cast<int>((v & 0xFFFF) * 100u / 65535u);
}

bool CWaveOutPlayer::IsOpen() const {
  std::lock_guard<std::mutex> g(lock_);
  return open_;
}
int CWaveOutPlayer::Kind() const {
  std::lock_guard<std::mutex> g(lock_);
  return kind_;
}
int CWaveOutPlayer::BufferBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  return bufferBytes_;
}
int CWaveOutPlayer::BufferCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return bufferCount_;
}
uint64_t CWaveOutPlayer::DroppedBytes() const {
  std::lock_guard<std::mutex> g(lock_);
  return dropped_;
}

}  // namespace player
