/*
 * Assembles JPEG streams for tests without checking them, so malformed headers are as easy to make
 * as valid ones. The header methods gather a payload and pass it to Segment, which puts marker and
 * length in front; each returns the builder, so calls chain in stream order. BitWriter makes
 * entropy-coded bytes separately, and the result of Finish can be appended with Raw.
 */
#include "codec/jpegdec/testing/jpeg_builder.h"

#include <cstddef>

namespace jpegtest {

JpegBuilder& JpegBuilder::Raw(std::initializer_list<int> list) {
  for (int b : list) bytes.push_back(static_cast<uint8_t>(b));
  return *this;
}

JpegBuilder& JpegBuilder::Raw(const std::vector<uint8_t>& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return *this;
}

JpegBuilder& JpegBuilder::Segment(int code, const std::vector<uint8_t>& payload, int length) {
  // A negative length asks for the real one, which counts its own 2 bytes: a 65-byte payload gives
  // 67. Other values are written as given, even when they contradict the payload.
  if (length < 0) length = static_cast<int>(payload.size()) + 2;
  std::vector<uint8_t> marker = {0xFF, static_cast<uint8_t>(code), 0, 0};
  base::StoreBe16(marker.data() + 2, static_cast<uint16_t>(length));
  Raw(marker);
  return Raw(payload);
}

JpegBuilder& JpegBuilder::Dqt(int index, int q) {
  // The 64 values are equal, so their zigzag order does not matter.
  std::vector<uint8_t> payload(65, static_cast<uint8_t>(q));
  payload[0] = static_cast<uint8_t>(index);
  return Segment(0xDB, payload);
}

JpegBuilder& JpegBuilder::Dht(int classAndIndex, const std::vector<int>& counts, const std::vector<int>& symbols) {
  std::vector<uint8_t> payload(17, 0);
  payload[0] = static_cast<uint8_t>(classAndIndex);
  // counts[0] is for codes of length 1; lengths not given stay 0.
  for (size_t i = 0; i < counts.size() && i < 16; ++i) payload[1 + i] = static_cast<uint8_t>(counts[i]);
  for (int s : symbols) payload.push_back(static_cast<uint8_t>(s));
  return Segment(0xC4, payload);
}

JpegBuilder& JpegBuilder::Sof(int type, int width, int height, const std::vector<FrameComponent>& components) {
  std::vector<uint8_t> payload = {8, 0, 0, 0, 0, static_cast<uint8_t>(components.size())};
  base::StoreBe16(payload.data() + 1, static_cast<uint16_t>(height));
  base::StoreBe16(payload.data() + 3, static_cast<uint16_t>(width));
  for (const auto& c : components) {
    payload.push_back(static_cast<uint8_t>(c.id));
    payload.push_back(static_cast<uint8_t>(c.sampling));
    payload.push_back(static_cast<uint8_t>(c.quantIndex));
  }
  return Segment(type, payload);
}

JpegBuilder& JpegBuilder::Sos(const std::vector<ScanComponent>& components, int ss, int se, int ahal) {
  std::vector<uint8_t> payload = {static_cast<uint8_t>(components.size())};
  for (const auto& c : components) {
    payload.push_back(static_cast<uint8_t>(c.id));
    payload.push_back(static_cast<uint8_t>(c.tables));
  }
  payload.push_back(static_cast<uint8_t>(ss));
  payload.push_back(static_cast<uint8_t>(se));
  payload.push_back(static_cast<uint8_t>(ahal));
  return Segment(0xDA, payload);
}

// Sends the low `count` bits, highest first, so Put(5, 3) adds 101. An unfinished byte waits for
// the next call.
BitWriter& BitWriter::Put(uint32_t bits, int count) {
  for (int i = count - 1; i >= 0; --i) {
    acc_ = (acc_ << 1) | ((bits >> i) & 1);
    if (++count_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_));
      // A zero after 0xFF keeps a decoder from reading the data byte as a marker.
      if (acc_ == 0xFF) bytes_.push_back(0);
      acc_ = 0;
      count_ = 0;
    }
  }
  return *this;
}

// Fills the last byte with 1 bits: after 10110 it becomes 0xB7. On a byte boundary nothing is
// added.
std::vector<uint8_t> BitWriter::Finish() {
  while (count_ != 0) Put(1, 1);
  return bytes_;
}

}  // namespace jpegtest
