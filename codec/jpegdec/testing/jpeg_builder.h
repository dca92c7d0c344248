// Builds small JPEG files segment by segment, so tests can craft exactly the
// fault they look at. Entropy-coded bits are written with BitWriter, which
// pads the last byte with 1-bits and stuffs a zero after every 0xFF.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "base/endian.h"

namespace jpegtest {

struct FrameComponent {
  int id, sampling, quantIndex;  // sampling: H in the high, V in the low four bits
};
struct ScanComponent {
  int id, tables;  // tables: DC index in the high, AC index in the low four bits
};

class JpegBuilder {
 public:
  JpegBuilder& Raw(std::initializer_list<int> bytes);
  JpegBuilder& Raw(const std::vector<uint8_t>& bytes);
  JpegBuilder& Soi() { return Raw({0xFF, 0xD8}); }
  JpegBuilder& Eoi() { return Raw({0xFF, 0xD9}); }
  // Marker, 16-bit length (payload + 2 unless given) and payload.
  JpegBuilder& Segment(int code, const std::vector<uint8_t>& payload, int length = -1);
  // One 8-bit table, every entry q.
  JpegBuilder& Dqt(int index, int q = 16);
  // classAndIndex: 0x0i DC, 0x1i AC; counts[0] is the number of 1-bit codes.
  JpegBuilder& Dht(int classAndIndex, const std::vector<int>& counts, const std::vector<int>& symbols);
  JpegBuilder& Sof(int type, int width, int height, const std::vector<FrameComponent>& components);
  JpegBuilder& Sos(const std::vector<ScanComponent>& components, int ss = 0, int se = 63, int ahal = 0);
  JpegBuilder& Dri(int interval) {
    std::vector<uint8_t> payload(2);
    base::StoreBe16(payload.data(), static_cast<uint16_t>(interval));
    return Segment(0xDD, payload);
  }

  std::vector<uint8_t> bytes;
};

class BitWriter {
 public:
  BitWriter& Put(uint32_t bits, int count);
  // Pads to a whole byte with 1-bits and returns the stuffed bytes.
  std::vector<uint8_t> Finish();

 private:
  std::vector<uint8_t> bytes_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

}  // namespace jpegtest
