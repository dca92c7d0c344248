// A ring of equally sized buffers that the playback engines fill with PCM or
// mu-law samples for the wave-out device. The device sits behind
// IWaveOutDevice so tests can record exactly what would be played.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace player {

struct WaveFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t samplesPerSecond = 8000;
  uint32_t bytesPerSecond = 16000;
  uint16_t blockAlign = 2;
  uint16_t bitsPerSample = 16;
};

class IWaveOutDevice {
 public:
  virtual ~IWaveOutDevice() = default;
  virtual bool Open(const WaveFormat& format) = 0;
  virtual void Close() = 0;
  // Binds buffer slot to memory that stays valid until Unprepare.
  virtual bool Prepare(int slot, uint8_t* data, uint32_t length) = 0;
  virtual void Unprepare(int slot) = 0;
  // Queues the slot's whole buffer.
  virtual bool Submit(int slot) = 0;
  // True once the device has finished with a submitted slot.
  virtual bool IsDone(int slot) = 0;
  // Stops playback and hands every queued slot back.
  virtual void Reset() = 0;
  virtual bool SetVolume(uint32_t leftAndRight) = 0;
  virtual bool GetVolume(uint32_t& leftAndRight) = 0;
};

class CWaveOutPlayer {
 public:
  static constexpr int kPcm = 1;
  static constexpr int kMuLaw = 7;
  static constexpr int kMaxBuffers = 16;

  explicit CWaveOutPlayer(std::unique_ptr<IWaveOutDevice> device);
  ~CWaveOutPlayer();
  CWaveOutPlayer(const CWaveOutPlayer&) = delete;
  CWaveOutPlayer& operator=(const CWaveOutPlayer&) = delete;

  // Returns 1 when a device is open afterwards, else 0. Does nothing when
  // a device is already open.
  int Open(int kind, int bufferBytes, int bufferCount, const WaveFormat* format = nullptr);
  // Reopens only when the kind or the buffer size differs, or when no device
  // is open (a device that failed to open is tried again).
  int OpenIfChanged(int kind, int bufferBytes, int bufferCount, const WaveFormat* format = nullptr);
  void Write(const uint8_t* data, size_t length);
  void Reset();
  void Close();
  void SetVolume(int percent);
  int GetVolume();

  bool IsOpen() const;
  int Kind() const;
  int BufferBytes() const;
  int BufferCount() const;
  // Bytes that could not be queued because the device still held every buffer.
  uint64_t DroppedBytes() const;

  static WaveFormat FormatForKind(int kind);

 private:
  int OpenLocked(int kind, int bufferBytes, int bufferCount, const WaveFormat* format);
  void CloseLocked();
  void ResetLocked();

  mutable std::mutex lock_;
  std::unique_ptr<IWaveOutDevice> device_;
  bool open_ = false;
  int kind_ = -1;
  int bufferBytes_ = -1;
  int bufferCount_ = 0;
  int fill_ = 0;
  int current_ = 0;
  std::array<std::vector<uint8_t>, kMaxBuffers> buffers_;
  std::array<bool, kMaxBuffers> queued_{};
  uint64_t dropped_ = 0;
};

}  // namespace player
