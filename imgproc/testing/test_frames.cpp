/*
 * Builds the pictures that tests hand to image kernels, surrounding the picture bytes with a known
 * guard value so that stray writes show. The constructor fills the whole buffer with that value,
 * places the first line, then zeroes only the picture bytes; the fill methods later write those
 * same bytes. A test runs a kernel on Ref(), compares Bytes() and asks GuardsIntact(), which scans
 * everything outside the picture. TestFrame forwards the same steps to its three planes.
 */
#include "imgproc/testing/test_frames.h"

#include <cstring>

namespace imgproc::testing {

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr int kLead = 64;  // guard bytes before the first line and after the last

}  // namespace

TestPlane::TestPlane(int width, int height, int offset, int pad)
    : width_(width), height_(height), offset_(offset), stride_(width + pad) {
  // The extra 16 bytes pay for rounding the start up by at most 15. With an offset of 15 the
  // picture starts at most 94 bytes in, so at least 50 guard bytes still follow it.
  const size_t size = static_cast<size_t>(stride_) * static_cast<size_t>(height) + 2 * kLead + 16;
  storage_.assign(size, kGuard);
  auto base = reinterpret_cast<uintptr_t>(storage_.data()) + kLead;
  base = (base + 15) & ~static_cast<uintptr_t>(15);
  data_ = reinterpret_cast<uint8_t*>(base) + offset;
  for (int y = 0; y < height_; ++y) std::memset(data_ + y * stride_, 0, static_cast<size_t>(width_));
}

// A memberwise copy would leave data_ pointing into the other plane's storage, so this builds a
// fresh buffer with the same offset and padding and copies only picture bytes.
TestPlane::TestPlane(const TestPlane& other)
    : TestPlane(other.width_, other.height_, other.offset_, static_cast<int>(other.stride_ - other.width_)) {
  for (int y = 0; y < height_; ++y) std::memcpy(data_ + y * stride_, other.data_ + y * stride_, width_);
}

void TestPlane::Fill(uint8_t value) {
  for (int y = 0; y < height_; ++y) std::memset(data_ + y * stride_, value, static_cast<size_t>(width_));
}

void TestPlane::FillRandom(std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) At(x, y) = static_cast<uint8_t>(byte(rng));
  }
}

void TestPlane::Set(const std::vector<std::vector<int>>& rows) {
  for (int y = 0; y < height_ && y < static_cast<int>(rows.size()); ++y) {
    for (int x = 0; x < width_ && x < static_cast<int>(rows[y].size()); ++x)
      At(x, y) = static_cast<uint8_t>(rows[y][x]);
  }
}

std::vector<uint8_t> TestPlane::Bytes() const {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(width_) * height_);
  for (int y = 0; y < height_; ++y) out.insert(out.end(), data_ + y * stride_, data_ + y * stride_ + width_);
  return out;
}

bool TestPlane::GuardsIntact() const {
  const uint8_t* begin = storage_.data();
  const uint8_t* end = begin + storage_.size();
  for (const uint8_t* p = begin; p < data_; ++p) {
    if (*p != kGuard) return false;
  }
  for (int y = 0; y < height_; ++y) {
    // The last line's guard runs on to the end of the storage, covering its padding and the
    // trailing bytes.
    const uint8_t* padEnd = y + 1 < height_ ? data_ + (y + 1) * stride_ : end;
    for (const uint8_t* p = data_ + y * stride_ + width_; p < padEnd; ++p) {
      if (*p != kGuard) return false;
    }
  }
  return true;
}

// The chroma offsets differ from the luma's, so the planes are misaligned differently: offset 3
// gives 3, 8 and 14.
TestFrame::TestFrame(int width, int height, int offset, int pad)
    : y_(width, height, offset, pad),
      u_(width / 2, height, (offset + 5) % 16, pad),
      v_(width / 2, height, (offset + 11) % 16, pad) {}

Yuv422Frame TestFrame::Ref() {
  const PlaneRef y = y_.Ref(), u = u_.Ref(), v = v_.Ref();
  // U and V share one stride in a frame; both planes are built with the same padding.
  return {y.data, u.data, v.data, y.width, y.height, y.stride, u.stride};
}

void TestFrame::FillRandom(std::mt19937& rng) {
  y_.FillRandom(rng);
  u_.FillRandom(rng);
  v_.FillRandom(rng);
}

std::vector<uint8_t> TestFrame::Bytes() const {
  std::vector<uint8_t> out = y_.Bytes();
  const std::vector<uint8_t> u = u_.Bytes(), v = v_.Bytes();
  out.insert(out.end(), u.begin(), u.end());
  out.insert(out.end(), v.begin(), v.end());
  return out;
}

bool TestFrame::GuardsIntact() const { return y_.GuardsIntact() && u_.GuardsIntact() && v_.GuardsIntact(); }

}  // namespace imgproc::testing
