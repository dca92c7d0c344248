/*
 * Scans an H.264 byte stream for sequence parameter sets and works out the cropped picture size
 * they announce. ProbeSequenceParameterSets finds the start codes, copies each set without its
 * emulation prevention bytes and hands it to ParseSps, which walks the fields with a BitReader.
 * The fields have variable lengths, so even those of no interest must be read in order to reach
 * the size. A failed read leaves a lasting mark in the reader, which ParseSps tests after the last
 * field.
 */
#include "codec/dispatcher/h264_sps_probe.h"

#include <algorithm>
#include <vector>

namespace orv::h264 {
namespace {

constexpr int kNalSps = 7;
constexpr std::size_t kMaxSpsBytes = 4096;

// Reads bits of an RBSP; any read past the end marks the reader failed.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Failed() const { return failed_; }
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | Bit();
    return value;
  }
  uint32_t Bit() {
    if (position_ >= bytes_.size() * 8) {
      failed_ = true;
      return 0;
    }
    uint32_t bit = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return bit;
  }
  // Exp-Golomb code; values beyond 2^31 mark the reader failed.
  uint32_t Ue() {
    // The bits 00101 have two leading zeros, so the value is (1 << 2) - 1 = 3 plus the two bits
    // 01, giving 4. The limit of INT32_MAX lets callers add 1 without wrapping.
    int zeros = 0;
    while (Bit() == 0) {
      if (failed_ || ++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    uint64_t value = (uint64_t{1} << zeros) - 1 + Bits(zeros);
    if (value > INT32_MAX) failed_ = true;
    return failed_ ? 0 : static_cast<uint32_t>(value);
  }
  // The codes 0, 1, 2, 3, 4 stand for 0, 1, -1, 2, -2.
  int32_t Se() {
    uint32_t code = Ue();
    return (code & 1) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
  }

 private:
  const std::vector<uint8_t>& bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// Profiles whose parameter set carries the chroma format, bit depth and scaling list fields. A
// wrong answer here would shift every field read afterwards.
bool HasChromaFormat(uint32_t profile) {
  switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
      return true;
    default:
      return false;
  }
}

// The list values are dropped; what counts is leaving the reader at the right bit. Once next is 0,
// the remaining entries take no bits from the stream.
void SkipScalingList(BitReader& bits, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size && !bits.Failed(); ++j) {
    if (next != 0) next = (last + bits.Se() + 256) % 256;
    if (next != 0) last = next;
  }
}

// Parses the payload of one SPS (emulation prevention removed, NAL header
// skipped); false when it is malformed.
bool ParseSps(const std::vector<uint8_t>& rbsp, int* width, int* height) {
  BitReader bits(rbsp);
  uint32_t profile = bits.Bits(8);
  bits.Bits(16);  // constraint flags, level
  if (bits.Ue() > 31) return false;
  uint32_t chromaFormat = 1;
  bool separateColourPlanes = false;
  if (HasChromaFormat(profile)) {
    chromaFormat = bits.Ue();
    if (chromaFormat > 3) return false;
    if (chromaFormat == 3) separateColourPlanes = bits.Bit();
    bits.Ue();  // luma bit depth
    bits.Ue();  // chroma bit depth
    bits.Bit();
    if (bits.Bit()) {
      int lists = chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i)
        if (bits.Bit()) SkipScalingList(bits, i < 6 ? 16 : 64);
    }
  }
  bits.Ue();  // log2 of the maximum frame number
  uint32_t pocType = bits.Ue();
  if (pocType == 0) {
    bits.Ue();
  } else if (pocType == 1) {
    bits.Bit();
    bits.Se();
    bits.Se();
    uint32_t cycle = bits.Ue();
    // Bounds the loop below, whose count comes from the stream.
    if (cycle > 255) return false;
    for (uint32_t i = 0; i < cycle; ++i) bits.Se();
  } else if (pocType != 2) {
    return false;
  }
  bits.Ue();   // reference frames
  bits.Bit();  // gaps allowed
  uint32_t widthInMbs = bits.Ue() + 1;
  uint32_t heightInMapUnits = bits.Ue() + 1;
  bool frameMbsOnly = bits.Bit();
  if (!frameMbsOnly) bits.Bit();
  bits.Bit();  // direct 8x8 inference
  uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (bits.Bit()) {
    cropLeft = bits.Ue();
    cropRight = bits.Ue();
    cropTop = bits.Ue();
    cropBottom = bits.Ue();
  }
  // Testing once is enough, since failed reads yield 0 and the loops above are bounded. The size
  // limits allow a width of up to 16384 before cropping.
  if (bits.Failed() || widthInMbs > 1024 || heightInMapUnits > 1024) return false;
  int64_t w = int64_t{widthInMbs} * 16;
  int64_t h = int64_t{heightInMapUnits} * 16 * (frameMbsOnly ? 1 : 2);
  int cropUnitX = 1, cropUnitY = frameMbsOnly ? 1 : 2;
  // Cropping is counted in chroma sample units, doubled vertically for field coding. With 4:2:0
  // and frames only, 68 rows of macroblocks give 1088 lines, and a bottom crop of 4 removes 2 * 4,
  // leaving 1080.
  if (!separateColourPlanes && chromaFormat != 0) {
    cropUnitX = chromaFormat == 3 ? 1 : 2;
    cropUnitY *= chromaFormat == 1 ? 2 : 1;
  }
  w -= int64_t{cropUnitX} * (int64_t{cropLeft} + cropRight);
  h -= int64_t{cropUnitY} * (int64_t{cropTop} + cropBottom);
  if (w <= 0 || h <= 0) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

SpsProbe ProbeSequenceParameterSets(const uint8_t* data, std::size_t size) {
  SpsProbe probe;
  if (data == nullptr) return probe;
  std::size_t i = 0;
  while (i + 3 <= size) {
    // Next start code 00 00 01 (a four-byte one ends the same way).
    if (!(data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1)) {
      ++i;
      continue;
    }
    std::size_t start = i + 3;
    if (start >= size) break;
    i = start;
    // The scan resumes right after the start code, so the body of each unit is searched for the
    // next one.
    if ((data[start] & 0x1F) != kNalSps) continue;
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (std::size_t j = start + 1; j < size; ++j) {
      if (zeros >= 2 && data[j] == 1) break;  // the next unit begins
      if (zeros >= 2 && data[j] == 3) {
        zeros = 0;  // emulation prevention byte
        continue;
      }
      zeros = data[j] == 0 ? zeros + 1 : 0;
      rbsp.push_back(data[j]);
      if (rbsp.size() > kMaxSpsBytes) break;
    }
    int width = 0, height = 0;
    // One malformed set ends the search, even when earlier ones were good.
    if (!ParseSps(rbsp, &width, &height)) {
      probe.outcome = SpsProbe::kMalformed;
      return probe;
    }
    probe.outcome = SpsProbe::kFound;
    // Each axis is maximised on its own: 640x480 and 480x640 together give 640x640.
    probe.width = std::max(probe.width, width);
    probe.height = std::max(probe.height, height);
  }
  return probe;
}

}  // namespace orv::h264
