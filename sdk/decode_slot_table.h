// The process-wide table of 'INT$' decoder slots over "decode.dll": every
// session owns 33 slots (one per channel 0..32), slot = channel + 33 x the
// session's slot index. One lock serialises every call into the library.
#pragma once

#include <cstdint>
#include <mutex>

#include "sdk/codec_libraries.h"

namespace sdk {

class CDecodeSlotTable {
 public:
  static constexpr int kSessions = 32;
  static constexpr int kSlotsPerSession = 33;
  static constexpr int kSlots = kSessions * kSlotsPerSession;  // 1,056
  static constexpr int kNotDecoded = -1000;                    // no library, or a slot outside the table

  explicit CDecodeSlotTable(IntDecoderEntries entries = IntDecoderEntries());
  ~CDecodeSlotTable();
  CDecodeSlotTable(const CDecodeSlotTable&) = delete;
  CDecodeSlotTable& operator=(const CDecodeSlotTable&) = delete;

  static int SlotOf(int sessionSlot, int channel) { return channel + kSlotsPerSession * sessionSlot; }

  bool Bound() const { return entries_.Bound(); }
  void SetMode(int slot, int mode);
  void SetAllModes(int mode);
  // The library's result (0: the picture of width x height x 2 bytes is in
  // out), or kNotDecoded.
  int Decode(int slot, const uint8_t* data, uint8_t* out, int width, int height, int size);
  void ReleaseSlot(int slot);
  void ReleaseAll();
  // Times Init was called (for tests).
  int InitCalls() const;

 private:
  struct Slot {
    int mode = 0;
    int width = 0;
    int height = 0;
    bool initialised = false;
  };
  IntDecoderEntries entries_;
  mutable std::mutex lock_;
  Slot slots_[kSlots];
  int initCalls_ = 0;
};

}  // namespace sdk
