/*
 * Turns the sectors of a bound event stream into single MPEG-4 frames and per-second ADPCM audio.
 * Bind supplies the layout, SeekToSecond picks the second, and repeated ReadFrame calls then walk
 * forward, crossing into later seconds by themselves. ReadFrame runs a state machine over a window
 * holding one second, which is filled piece by piece as the scan needs it. The scan state and the
 * last two stream bytes outlive both a call and a second, so a start code or a frame may straddle
 * either.
 */
#include "storage/stream_reader.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "storage/physical_disk.h"

namespace storage {

using namespace base;

namespace {
constexpr size_t kLeadBytes = 512;
constexpr size_t kAudioBlockBytes = 1024;
}  // namespace

// Zero falls back to the player's size, because a refill of no sectors would never move loaded_
// forward.
CStreamReader::CStreamReader(uint32_t refillSectors)
    : refillSectors_(refillSectors ? refillSectors : kPlayerRefillSectors) {}

CStreamReader::~CStreamReader() = default;

// Binding selects no second, so SeekToSecond has to come before ReadFrame.
void CStreamReader::Bind(StreamBinding binding) {
  binding_ = std::move(binding);
  bound_ = binding_.disk != nullptr;
  secondValid_ = false;
  ResetCarry();
}

void CStreamReader::Unbind() {
  bound_ = false;
  secondValid_ = false;
  binding_ = StreamBinding();
}

void CStreamReader::ResetCarry() {
  scan_ = Scan::Searching;
  // 0xFF cannot be part of 00 00 01, so no start code is pieced together from bytes before a jump.
  last1_ = last2_ = 0xFF;
}

bool CStreamReader::LocateSecond(uint32_t s) {
  secondValid_ = false;
  if (!bound_ || s >= binding_.length) return false;
  uint64_t first = 0, sectors = 0;
  if (binding_.kind == kDiskKind3) {
    const uint64_t offset = uint64_t(s) * binding_.recordBytes + uint64_t(binding_.stream) * 8;
    uint8_t buf[2 * kSectorBytes];
    const uint32_t inSector = uint32_t(offset % kSectorBytes);
    // An entry may straddle a sector boundary; both sectors are then read, which is why buf holds
    // two.
    const uint32_t count = inSector + 8 > kSectorBytes ? 2 : 1;
    if (!binding_.disk->ReadSectorsExact(binding_.recordsSector + offset / kSectorBytes, count, buf)) return false;
    // An entry is a 16-bit sector count less one, then a 48-bit first sector. A stored 0x001F
    // means 32 sectors, so a kind 3 second is never empty.
    first = LoadBe48(buf + inSector + 2);
    sectors = uint64_t(LoadBe16(buf + inSector)) + 1;
  } else {
    // Entry s + 1 marks the end of second s: entries 100 and 140 give 40 sectors from 100.
    if (size_t(s) + 1 >= binding_.secondIndex.size()) return false;
    const uint32_t a = binding_.secondIndex[s], b = binding_.secondIndex[size_t(s) + 1];
    if (b < a) return false;  // an index that goes backwards is damaged; an equal one is an empty second
    first = a;
    sectors = b - a;
  }
  if (sectors * kSectorBytes > kMaxSecondBytes) return false;
  // The window grows to the largest second met (at most 15,376,384 bytes).
  if (sectors * kSectorBytes > windowBytes_) {
    // Rounds up to whole MiB, so slightly larger seconds need no new window: 1,500,000 bytes
    // allocate 2,097,152. Old content need not be kept, as loading restarts at 0.
    const size_t want =
        std::min<size_t>(kMaxSecondBytes, (size_t(sectors * kSectorBytes) + 0xFFFFF) & ~size_t(0xFFFFF));
    window_.reset(new uint8_t[want]);
    windowBytes_ = want;
  }
  current_ = s;
  nextSector_ = first;
  endSector_ = first + sectors;
  secondBytes_ = size_t(sectors * kSectorBytes);
  loaded_ = 0;
  pos_ = 0;
  prepared_ = false;
  secondValid_ = true;
  return true;
}

bool CStreamReader::SeekToSecond(uint32_t s) {
  ResetCarry();
  framesSinceSeek_ = 0;
  rotationResetPending_ = true;
  return LocateSecond(s);
}

// Appends the next piece of the current second. A failed read advances nothing, so another call
// would try the same sectors again.
bool CStreamReader::Refill() {
  if (nextSector_ >= endSector_) return false;
  const uint64_t left = endSector_ - nextSector_;
  const uint32_t count = uint32_t(left < refillSectors_ ? left : refillSectors_);
  if (!binding_.disk->ReadSectorsExact(nextSector_, count, window_.get() + loaded_)) return false;
  nextSector_ += count;
  loaded_ += size_t(count) * kSectorBytes;
  return true;
}

bool CStreamReader::LoadAtLeast(size_t bytes) {
  // Capped at the second's size, so a short second counts as fully loaded rather than failed.
  if (bytes > secondBytes_) bytes = secondBytes_;
  while (loaded_ < bytes)
    if (!Refill()) return false;
  return true;
}

// A block is 128 groups of 8 bytes, two bytes per channel in each. A channel gives both bytes of
// group 0, only the first of group 1 and both of groups 2 to 127: 2 + 1 + 252 = 255. Channel 1
// takes bytes 2, 3, 10, 18, 19 and so on.
bool CStreamReader::CopyAudio(uint8_t* out, size_t capacity, int channel, size_t regionStart, int blocks) {
  const size_t need = size_t(blocks) * kAudioBlockChannelBytes;
  if (out == nullptr || capacity < need) return false;
  const uint8_t* region = window_.get() + regionStart;
  for (int b = 0; b < blocks; ++b) {
    const uint8_t* block = region + size_t(b) * kAudioBlockBytes;
    uint8_t* dst = out + size_t(b) * kAudioBlockChannelBytes;
    dst[0] = block[2 * channel];
    dst[1] = block[2 * channel + 1];
    dst[2] = block[8 + 2 * channel];
    for (int g = 2; g < 128; ++g) {
      dst[3 + (g - 2) * 2] = block[g * 8 + 2 * channel];
      dst[4 + (g - 2) * 2] = block[g * 8 + 2 * channel + 1];
    }
  }
  return true;
}

// Runs once per second, before any of its video is scanned, so its audio is delivered once.
// Missing audio or a buffer that is too small only leaves audioValid unset; the video is still
// read.
void CStreamReader::PrepareSecond(const FrameRequest& request, FrameResult& result) {
  prepared_ = true;
  size_t videoStart = binding_.kind == kDiskKind3 ? kLeadBytes : 0;
  if (binding_.audioRegion) {
    const int blocks = binding_.halfRate ? 32 : 16;
    const size_t regionStart = videoStart;
    const size_t regionBytes = size_t(blocks) * kAudioBlockBytes;
    videoStart += regionBytes;
    if (videoStart <= secondBytes_ && LoadAtLeast(videoStart)) {
      bool any = false;
      if (request.allAudioChannels) {
        for (int c = 0; c < 4; ++c)
          any = CopyAudio(request.audioOut[c], request.audioCapacity, c, regionStart, blocks) || any;
      } else if (request.audioChannel >= 0) {
        any = CopyAudio(request.audioOut[0], request.audioCapacity, request.audioChannel % 4, regionStart, blocks);
      }
      if (any) result.audioValid = true;
    }
  }
  // A second too short to hold any video puts pos_ at its end, and the scan moves on to the next
  // one.
  pos_ = videoStart < secondBytes_ ? videoStart : secondBytes_;
  if (pos_ > loaded_) LoadAtLeast(pos_);  // a failed load ends the second in MakeAvailable
}

CStreamReader::Avail CStreamReader::MakeAvailable(const FrameRequest& request, FrameResult& result) {
  if (!secondValid_) return Avail::Failed;
  if (!prepared_) {
    PrepareSecond(request, result);
    if (pos_ < loaded_) return Avail::Ready;
  }
  if (pos_ < secondBytes_) {
    if (pos_ < loaded_) return Avail::Ready;
    return Refill() ? Avail::Ready : Avail::Failed;
  }
  if (current_ + 1 >= binding_.length) return Avail::End;
  // Ready here means only that the next second was located. ReadFrame loops back, finds prepared_
  // false and calls again to load it.
  return LocateSecond(current_ + 1) ? Avail::Ready : Avail::Failed;
}

// Remembers the two newest stream bytes before moving on. A single byte shifts the older one down,
// and an empty range changes nothing.
void CStreamReader::Consumed(size_t from, size_t to) {
  if (to - from >= 2) {
    last1_ = window_[to - 1];
    last2_ = window_[to - 2];
  } else if (to - from == 1) {
    last2_ = last1_;
    last1_ = window_[to - 1];
  }
  pos_ = to;
}

int CStreamReader::ReadFrame(const FrameRequest& request, FrameResult& result) {
  result = FrameResult();
  // The five bytes that open a VOP are stored without a further check, so room for them behind the
  // header is required here.
  if (!bound_ || request.buffer == nullptr || request.capacity < kVolHeaderSize + 5) return 0;
  const size_t limit =
      request.capacity < kVolHeaderSize + kMaxVopBytes ? request.capacity : kVolHeaderSize + kMaxVopBytes;
  uint8_t* out = request.buffer;
  size_t outLen = 0;
  size_t trailingZeros = 0;  // zero bytes at the frame's end so far, after its first 5
  int frameChannel = 0;
  uint32_t frameSecond = current_;

  // A frame longer than the caller's buffer or than 127,999 bytes is refused
  // and the scan goes on behind it.
  auto finish = [&](size_t frameBytes) -> bool {
    scan_ = Scan::Searching;
    if (frameBytes > limit || frameBytes <= kVolHeaderSize) return false;
    std::memcpy(out, binding_.vol.data(), kVolHeaderSize);
    result.channel = frameChannel;
    result.second = frameSecond;
    result.length = frameBytes;
    ++framesSinceSeek_;
    return true;
  };

  for (;;) {
    if (!prepared_ || pos_ >= loaded_) {
      const Avail a = MakeAvailable(request, result);
      if (a == Avail::Ready) continue;
      // Has to be read before ResetCarry puts scan_ back to Searching.
      const bool inFrame = scan_ == Scan::InFrame || scan_ == Scan::InFrameCode;
      ResetCarry();
      // Later calls return 0 until a seek succeeds.
      secondValid_ = false;
      // The event's data ends inside a VOP. Sector padding after it means
      // the VOP was complete: it is returned without the padding (which need
      // not fit the caller's buffer). Data that stops without padding cut the
      // VOP off: a broken frame is dropped.
      if (a == Avail::End && inFrame && trailingZeros > 0 && finish(outLen - trailingZeros)) return 1;
      return 0;
    }
    const uint8_t* w = window_.get();
    switch (scan_) {
      case Scan::Searching:
      case Scan::InFrame: {
        const bool copying = scan_ == Scan::InFrame;
        const void* hit = std::memchr(w + pos_, 0x01, loaded_ - pos_);
        const size_t end = hit ? size_t(static_cast<const uint8_t*>(hit) - w) + 1 : loaded_;
        if (copying) {
          // outLen counts every byte of the frame; only what fits is stored.
          const size_t n = end - pos_;
          if (outLen < limit) std::memcpy(out + outLen, w + pos_, n < limit - outLen ? n : limit - outLen);
          outLen += n;
          size_t zeros = 0;
          while (zeros < n && w[end - 1 - zeros] == 0) ++zeros;
          // A piece of nothing but zeros extends the run; any other restarts it. Three zeros at
          // the end of one piece followed by 512 zeros make 515.
          trailingZeros = zeros == n ? trailingZeros + n : zeros;
        }
        if (hit) {
          const size_t i = end - 1;
          // At the start of a second the window holds lead or audio bytes before pos_, not stream
          // bytes, so the carried ones are used. With 00 ending one second and 00 01 opening the
          // next, b1 comes from the window and b2 from last1_.
          const uint8_t b1 = i >= pos_ + 1 ? w[i - 1] : last1_;
          const uint8_t b2 = i >= pos_ + 2 ? w[i - 2] : (i == pos_ + 1 ? last1_ : last2_);
          if (b1 == 0 && b2 == 0) scan_ = scan_ == Scan::InFrame ? Scan::InFrameCode : Scan::SearchingCode;
        }
        Consumed(pos_, end);
        break;
      }
      case Scan::SearchingCode:
      case Scan::InFrameCode: {
        const bool inFrame = scan_ == Scan::InFrameCode;
        const uint8_t code = w[pos_];
        if (inFrame) {
          if (outLen < limit) out[outLen] = code;
          ++outLen;
          trailingZeros = code == 0 ? trailingZeros + 1 : 0;
        }
        Consumed(pos_, pos_ + 1);
        if (code == 0xB6 || code == 0xB2) {
          const Scan next = code == 0xB6 ? Scan::VopFirstByte : Scan::Searching;
          if (inFrame) {
            const bool done = finish(outLen - 4);  // the frame ends before 00 00 01 xx
            // Set after finish, which puts scan_ back to Searching. The B6 that ends this frame
            // also opens the next, so the next call resumes at that VOP's first byte.
            scan_ = next;
            if (done) return 1;
          } else {
            scan_ = next;
          }
        } else {
          // Any other code inside a frame is part of it, and copying goes on.
          scan_ = inFrame ? Scan::InFrame : Scan::Searching;
        }
        break;
      }
      case Scan::VopFirstByte: {
        const uint8_t first = w[pos_];
        Consumed(pos_, pos_ + 1);
        // The top two bits are the VOP coding type; 00, an intra-coded picture, gives values below
        // 64.
        const bool key = first < 64;
        // The first key VOP after a seek is taken as channel 0, and the count runs on from there.
        if (rotationResetPending_ && key) {
          rotation_ = 0;
          rotationResetPending_ = false;
        }
        const int channel = rotation_;
        // Advances for skipped VOPs too, before the keyOnly test; otherwise every later frame
        // would be given to the wrong channel.
        rotation_ = (rotation_ + 1) & 3;
        if (request.keyOnly && !key) {
          scan_ = Scan::Searching;
          break;
        }
        frameChannel = channel;
        // The second holding the byte after the start code counts, even if the code itself ended
        // the previous second.
        frameSecond = current_;
        // Leaves room for the VOL header, which finish copies in only for an accepted frame.
        outLen = kVolHeaderSize;
        const uint8_t start[5] = {0x00, 0x00, 0x01, 0xB6, first};
        std::memcpy(out + outLen, start, 5);
        outLen += 5;
        trailingZeros = 0;
        scan_ = Scan::InFrame;
        break;
      }
    }
  }
}

}  // namespace storage
