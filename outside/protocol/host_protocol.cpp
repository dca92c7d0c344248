/*
 * Turns requests and replies into little-endian byte messages and back, and holds the size and
 * path checks that go with them. A message is a fixed heading (magic, type, payload length)
 * followed by a payload of 32-bit fields and, for frames and replies, raw bytes up to the end.
 * Fields carry no tags, so each encoder and its decoder must list them in the same order. Decoders
 * return false on input they refuse, and the output record may then be partly filled unless noted.
 * The functions share no state.
 */
#include "outside/protocol/host_protocol.h"

#include <cstring>

#include "base/endian.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace outside {

namespace {

// The write position is taken after the resize, which may move the buffer.
void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  base::StoreLe32(out.data() + out.size() - 4, v);
}

// Walks over a payload it does not own, so the bytes must outlive it. pos_ never passes size_,
// which keeps the subtraction in Int from wrapping; a failed Int leaves both the position and its
// argument unchanged.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Int(int32_t& v) {
    if (size_ - pos_ < 4) {
      return false;
    }
    v = int32_t(base::LoadLe32(data_ + pos_));
    pos_ += 4;
    return true;
  }
  // Copies what is left without moving the position; nothing left gives an empty vector.
  void Rest(std::vector<uint8_t>& out) { out.assign(data_ + pos_, data_ + size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A plain range test between two enumerators: a format numbered outside them is refused until
// these bounds are changed.
bool ValidFormat(int32_t f) { return f >= int32_t(PixelFormat::Yuy2) && f <= int32_t(PixelFormat::Bgra32); }

}  // namespace

// Reads three 32-bit words without a size argument, so the caller must already hold a whole
// heading. The type is compared with the known values before the cast, and a length above
// kMaxPayload is refused before any payload is looked at.
bool ParseHeading(const uint8_t* bytes, Heading& heading) {
  if (base::LoadLe32(bytes) != kProtocolMagic) {
    return false;
  }
  const uint32_t type = base::LoadLe32(bytes + 4);
  if (type != uint32_t(MessageType::Open) && type != uint32_t(MessageType::Frame) &&
      type != uint32_t(MessageType::Flush) && type != uint32_t(MessageType::Attach) &&
      type != uint32_t(MessageType::Wake) && type != uint32_t(MessageType::Reply)) {
    return false;
  }
  heading.type = MessageType(type);
  heading.length = base::LoadLe32(bytes + 8);
  return heading.length <= kMaxPayload;
}

// The bytes argument needs room for kHeadingSize bytes. The length is written as given; the limit
// is tested by ParseHeading on the receiving side.
void WriteHeading(uint8_t* bytes, MessageType type, uint32_t length) {
  std::vector<uint8_t> v;
  PutLe32(v, kProtocolMagic);
  PutLe32(v, uint32_t(type));
  PutLe32(v, length);
  std::memcpy(bytes, v.data(), kHeadingSize);
}

std::vector<uint8_t> EncodeOpen(const OpenRequest& r) {
  std::vector<uint8_t> out;
  // Eleven fields make 44 bytes, the exact size DecodeOpen demands; a new field has to be added at
  // the same place in both.
  const int32_t fields[] = {int32_t(r.kind), r.width,     r.height,    int32_t(r.format), r.quality, r.key_interval,
                            r.bitrate_kbps,  r.key_word1, r.key_word2, r.subsampling,     r.fps};
  for (int32_t f : fields) {
    PutLe32(out, uint32_t(f));
  }
  return out;
}

bool DecodeOpen(const uint8_t* payload, size_t size, OpenRequest& r) {
  // With the size fixed here, none of the reads below can run short, so their results are not
  // tested.
  if (size != 11 * 4) {
    return false;
  }
  Reader in(payload, size);
  int32_t kind, format;
  in.Int(kind);
  in.Int(r.width);
  in.Int(r.height);
  in.Int(format);
  in.Int(r.quality);
  in.Int(r.key_interval);
  in.Int(r.bitrate_kbps);
  in.Int(r.key_word1);
  in.Int(r.key_word2);
  in.Int(r.subsampling);
  in.Int(r.fps);
  if (kind < int32_t(CoderKind::Mpeg4Decoder) || kind > int32_t(CoderKind::Mpeg1Encoder) || !ValidFormat(format)) {
    return false;
  }
  // Zero passes as a width or height here, while PictureBytes answers 0 for such a size.
  if (r.width < 0 || r.height < 0 || r.width > kMaxPictureSide || r.height > kMaxPictureSide) {
    return false;
  }
  r.kind = CoderKind(kind);
  r.format = PixelFormat(format);
  return true;
}

std::vector<uint8_t> EncodeFrame(const FrameRequest& r) {
  std::vector<uint8_t> out;
  out.reserve(4 + r.data.size());
  PutLe32(out, uint32_t(r.flags));
  out.insert(out.end(), r.data.begin(), r.data.end());
  return out;
}

bool DecodeFrame(const uint8_t* payload, size_t size, FrameRequest& r) {
  Reader in(payload, size);
  // Four bytes of flags are the minimum: a payload of 4 gives empty data, one of 3 is refused.
  if (!in.Int(r.flags)) {
    return false;
  }
  in.Rest(r.data);
  return true;
}

// Builds the heading and fields only. The length in the heading already counts r.data, so the
// sender must send those bytes straight after this block.
std::vector<uint8_t> EncodeReplyStart(const Reply& r) {
  std::vector<uint8_t> out(kHeadingSize);
  WriteHeading(out.data(), MessageType::Reply, uint32_t(kReplyFieldsSize + r.data.size()));
  const int32_t fields[] = {int32_t(r.status), r.flags,          r.width,  r.height,
                            r.channels,        int32_t(r.keyed), r.sealed, r.shared_bytes};
  for (int32_t f : fields) {
    PutLe32(out, uint32_t(f));
  }
  return out;
}

// Decodes into a copy, so a refusal leaves r unchanged. The swap then carries the data r already
// held over into the result, since the fields alone bring none.
bool DecodeReplyFields(const uint8_t* fields, Reply& r) {
  Reply copy;
  // kReplyFieldsSize must equal the eight fields, 32 bytes: less would make every decode fail,
  // more would put extra bytes into the data.
  if (!DecodeReply(fields, kReplyFieldsSize, copy)) {
    return false;
  }
  copy.data.swap(r.data);
  r = std::move(copy);
  return true;
}

std::vector<uint8_t> EncodeReply(const Reply& r) {
  std::vector<uint8_t> out;
  out.reserve(kReplyFieldsSize + r.data.size());
  const int32_t fields[] = {int32_t(r.status), r.flags,          r.width,  r.height,
                            r.channels,        int32_t(r.keyed), r.sealed, r.shared_bytes};
  for (int32_t f : fields) {
    PutLe32(out, uint32_t(f));
  }
  out.insert(out.end(), r.data.begin(), r.data.end());
  return out;
}

bool DecodeReply(const uint8_t* payload, size_t size, Reply& r) {
  Reader in(payload, size);
  int32_t status, keyed;
  if (!in.Int(status) || !in.Int(r.flags) || !in.Int(r.width) || !in.Int(r.height) || !in.Int(r.channels) ||
      !in.Int(keyed) || !in.Int(r.sealed) || !in.Int(r.shared_bytes)) {
    return false;
  }
  // The range of keyed is tested before it is cast to KeyedState, and shared_bytes is tested for a
  // negative value before the cast to size_t would turn it into a huge one.
  if (keyed < 0 || keyed > 3 || r.shared_bytes < 0 || size_t(r.shared_bytes) > kMaxSharedBytes || r.width < 0 ||
      r.height < 0 || r.width > kMaxPictureSide || r.height > kMaxPictureSide) {
    return false;
  }
  r.status = HostStatus(status);
  r.keyed = KeyedState(keyed);
  in.Rest(r.data);
  return true;
}

std::vector<uint8_t> MakeMessage(MessageType type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(kHeadingSize + payload.size());
  WriteHeading(out.data(), type, uint32_t(payload.size()));
  if (!payload.empty()) {
    std::memcpy(out.data() + kHeadingSize, payload.data(), payload.size());
  }
  return out;
}

// The two ranges must not overlap, and neither needs any alignment. With SSE2, 150 bytes take two
// rounds of 64 and leave 22 to memcpy; without it, memcpy does the whole copy.
void CopyBytes(void* dst, const void* src, size_t size) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
#if defined(__SSE2__)
  for (; size >= 64; size -= 64, d += 64, s += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), e);
  }
#endif
  if (size > 0) {
    std::memcpy(d, s, size);
  }
}

bool IsSharedBufferPath(const uint8_t* path, size_t size) {
  const size_t prefix = std::strlen(kSharedPathPrefix);
  // The path is counted, not zero-terminated. The length is tested first so that memcmp stays
  // inside it, and at least one character must follow the prefix.
  if (size <= prefix || size > kMaxSharedPathLength || std::memcmp(path, kSharedPathPrefix, prefix) != 0) {
    return false;
  }
  for (size_t i = prefix; i < size; ++i) {
    const char c = char(path[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) {
      return false;  // no separators, dots or other characters
    }
  }
  return true;
}

// Gives the bytes of a picture whose rows have no padding, or 0 for a size out of range or an
// unknown format, so callers can take 0 as refusal.
size_t PictureBytes(PixelFormat format, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
    return 0;
  }
  const size_t w = size_t(width), h = size_t(height);
  switch (format) {
    case PixelFormat::Yuy2:
    case PixelFormat::Rgb555:
      return w * h * 2;
    case PixelFormat::I420:
    case PixelFormat::Yv12:
      // Chroma sides round up, so odd sizes keep their last column and row: 5 x 5 gives 25 + 2 x
      // (3 x 3) = 43 bytes.
      return w * h + 2 * (((w + 1) / 2) * ((h + 1) / 2));
    case PixelFormat::Yvu9:
      // One chroma sample covers 4 x 4 pixels, again rounded up: 5 x 5 gives 25 + 2 x (2 x 2) = 33
      // bytes.
      return w * h + 2 * (((w + 3) / 4) * ((h + 3) / 4));
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24:
      return w * h * 3;
    case PixelFormat::Gray8:
      return w * h;
    case PixelFormat::Bgra32:
      return w * h * 4;
  }
  return 0;
}

}  // namespace outside
