/*
 * Turns the bytes of an AVI file into an AviLayout and then judges that layout. ReadAviLayout
 * walks the top-level chunks and hands the header list to ReadHeaderList and the frame list to
 * ReadMovi; both append to the same AviLayout, and oddities they notice become texts in its
 * problems. CheckAviConsistency starts from those texts and compares the parts with each other, so
 * it needs a filled layout. SaveFramesForCheck stands apart and writes raw frames with their key
 * flags to disk.
 */
#include "enhancer/testing/avi_layout.h"

#include <cstdio>
#include <cstring>

#include "base/endian.h"

namespace enhancer::testing {

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, uint64_t at) { return at + 4 > b.size() ? 0 : base::LoadLe32(&b[at]); }
uint16_t Le16(const std::vector<uint8_t>& b, uint64_t at) { return at + 2 > b.size() ? 0 : base::LoadLe16(&b[at]); }
uint64_t Le64(const std::vector<uint8_t>& b, uint64_t at) { return Le32(b, at) | uint64_t(Le32(b, at + 4)) << 32; }
bool Is(const std::vector<uint8_t>& b, uint64_t at, const char* fourcc) {
  return at + 4 <= b.size() && std::memcmp(&b[at], fourcc, 4) == 0;
}

std::string At(const char* what, uint64_t offset) { return std::string(what) + " at " + std::to_string(offset); }

// Called for 'hdrl' and again for each 'strl' inside it. type is local to a call, so the stream
// type read from 'strh' applies just to the 'strf' and 'JUNK' chunks behind it in the same stream
// list; one placed ahead of its 'strh' is ignored.
void ReadHeaderList(const std::vector<uint8_t>& b, uint64_t begin, uint64_t end, AviLayout& out) {
  uint64_t at = begin;
  int strl = -1;
  std::string type;
  while (at + 8 <= end) {
    const uint32_t size = Le32(b, at + 4);
    if (Is(b, at, "LIST")) {
      if (Is(b, at + 8, "strl")) {
        ++strl;
        ++out.strlLists;
        ReadHeaderList(b, at + 12, at + 8 + size, out);
      }
    } else if (Is(b, at, "avih")) {
      out.totalFrames = Le32(b, at + 8 + 16);
      out.streams = Le32(b, at + 8 + 24);
      out.suggestedBuffer = Le32(b, at + 8 + 28);
      out.width = Le32(b, at + 8 + 32);
      out.height = Le32(b, at + 8 + 36);
    } else if (Is(b, at, "strh")) {
      type.assign(reinterpret_cast<const char*>(&b[at + 8]), 4);
      if (type == "vids") {
        out.videoScale = Le32(b, at + 8 + 20);
        out.videoRate = Le32(b, at + 8 + 24);
        out.videoLength = Le32(b, at + 8 + 32);
      }
    } else if (Is(b, at, "strf")) {
      if (type == "vids") out.compression = Le32(b, at + 8 + 16);
    } else if (Is(b, at, "JUNK") && type == "vids" && size >= 24) {
      // The video super index: entry size, sub-type, type, entries in use, chunk id.
      const uint64_t s = at + 8;
      if (Le16(b, s) != 4 || b[s + 2] != 0 || b[s + 3] != 0) out.problems.push_back(At("super index header", s));
      if (Le32(b, s + 8) != base::MakeFourCc("00dc")) out.problems.push_back(At("super index chunk id", s));
      const uint32_t inUse = Le32(b, s + 4);
      // The header takes 24 bytes and an entry 16. With size 56 and 3 entries in use, 24 + 48 = 72
      // is reported as an overrun, and the loop below still takes the two entries that fit (ending
      // at 40 and 56).
      if (24 + uint64_t(inUse) * 16 > size) out.problems.push_back(At("super index overruns its chunk", s));
      for (uint32_t i = 0; i < inUse && 24 + uint64_t(i + 1) * 16 <= size; ++i) {
        const uint64_t e = s + 24 + uint64_t(i) * 16;
        out.superIndex.push_back({Le64(b, e), Le32(b, e + 8), Le32(b, e + 12)});
      }
    }
    // Chunks are padded to an even length and the size leaves the pad byte out: a 5-byte chunk at
    // 100 is followed by one at 100 + 8 + 5 + 1 = 114.
    at += 8 + size + (size & 1);
  }
}

void ReadMovi(const std::vector<uint8_t>& b, uint64_t begin, uint64_t end, AviLayout& out) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    const uint32_t size = Le32(b, at + 4);
    if (at + 8 + size > end) {
      out.problems.push_back(At("chunk runs past the movi list", at));
      return;
    }
    if (Is(b, at, "00dc")) {
      out.frames.push_back({at + 8, size});
    } else if (Is(b, at, "ix00")) {
      // ix00Offsets and ix00 each gain one element in this branch, so index i means the same chunk
      // in both; CheckAviConsistency relies on that.
      out.ix00Offsets.push_back(at);
      const uint64_t s = at + 8;
      // 8216 is 24 header bytes plus room for 512 entries of 16 bytes, so the chunk has this size
      // even when fewer are in use. The 64-bit base must be 0, which makes the entry offsets plain
      // file offsets.
      if (size != 8216 || Le16(b, s) != 4 || b[s + 2] != 0 || b[s + 3] != 1 ||
          Le32(b, s + 8) != base::MakeFourCc("00dc") || Le64(b, s + 12) != 0)
        out.problems.push_back(At("ix00 header", at));
      const uint32_t inUse = Le32(b, s + 4);
      std::vector<AviIndexEntry> entries;
      for (uint32_t i = 0; i < inUse && i < 512; ++i) {
        const uint64_t e = s + 24 + uint64_t(i) * 16;
        AviIndexEntry entry;
        entry.dataOffset = Le32(b, e);
        const uint32_t word = Le32(b, e + 4);
        // The top bit is set for frames that are not key frames and the other 31 hold the size:
        // 0x80000400 is a 1024-byte delta frame.
        entry.size = word & 0x7FFFFFFF;
        entry.key = (word & 0x80000000u) == 0;
        std::memcpy(entry.tag, &b[e + 8], 8);
        entries.push_back(entry);
      }
      if (inUse > 512) out.problems.push_back(At("ix00 with more than 512 entries", at));
      out.ix00.push_back(entries);
    } else {
      out.problems.push_back(At("unexpected chunk in movi", at));
    }
    at += 8 + size + (size & 1);
  }
}

}  // namespace

AviLayout ReadAviLayout(const std::vector<uint8_t>& b) {
  AviLayout out;
  if (!Is(b, 0, "RIFF") || !Is(b, 8, "AVI ")) {
    out.problems.push_back("not a RIFF AVI file");
    return out;
  }
  out.riffSize = Le32(b, 4);
  uint64_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = Le32(b, at + 4);
    const uint64_t end = at + 8 + size;
    if (Is(b, at, "LIST") && Is(b, at + 8, "hdrl")) {
      ReadHeaderList(b, at + 12, end, out);
    } else if (Is(b, at, "LIST") && Is(b, at + 8, "movi")) {
      out.moviSize = size;
      ReadMovi(b, at + 12, end < b.size() ? end : b.size(), out);
    } else if (Is(b, at, "idx1")) {
      out.hasIdx1 = true;
      for (uint64_t e = at + 8; e + 16 <= end && e + 16 <= b.size(); e += 16)
        out.idx1.push_back({Le32(b, e), Le32(b, e + 4), Le32(b, e + 8), Le32(b, e + 12)});
    } else {
      out.problems.push_back(At("unexpected top-level chunk", at));
    }
    at = end + (size & 1);
  }
  return out;
}

std::vector<std::string> CheckAviConsistency(const AviLayout& l, uint64_t fileSize) {
  std::vector<std::string> p = l.problems;
  if (uint64_t(l.riffSize) + 8 != fileSize) p.push_back("RIFF size is not the file's");
  if (l.streams != l.strlLists) p.push_back("main header's stream count differs from the stream lists");
  const size_t n = l.frames.size();
  if (l.totalFrames != n || l.videoLength != n) p.push_back("frame counts of the headers differ from the file");
  // Super index <-> "ix00" chunks.
  if (l.superIndex.size() != l.ix00Offsets.size()) p.push_back("super index and ix00 chunks differ in number");
  std::vector<AviIndexEntry> standard;
  for (size_t i = 0; i < l.superIndex.size() && i < l.ix00.size(); ++i) {
    if (l.superIndex[i].offset != l.ix00Offsets[i]) p.push_back("super index entry " + std::to_string(i) + " offset");
    if (l.superIndex[i].size != 8216) p.push_back("super index entry " + std::to_string(i) + " size");
    if (l.superIndex[i].frames != l.ix00[i].size()) p.push_back("super index entry " + std::to_string(i) + " frames");
    // Only the last 'ix00' chunk may be partly filled: 1000 frames need 512 entries and then 488.
    if (i + 1 < l.ix00.size() && l.ix00[i].size() != 512) p.push_back("ix00 chunk " + std::to_string(i) + " not full");
    standard.insert(standard.end(), l.ix00[i].begin(), l.ix00[i].end());
  }
  // Standard entries and "idx1" name every frame chunk in order.
  if (standard.size() != n) p.push_back("ix00 entries differ from the frames in number");
  for (size_t i = 0; i < n && i < standard.size(); ++i) {
    if (standard[i].dataOffset != l.frames[i].dataOffset || standard[i].size != l.frames[i].size) {
      p.push_back("ix00 entry " + std::to_string(i) + " does not name its frame");
      break;
    }
  }
  if (n > 0 && !l.hasIdx1) p.push_back("no idx1");
  if (l.idx1.size() != n) p.push_back("idx1 entries differ from the frames in number");
  // With 'ix00' chunks present, idx1 offsets count from 8954, otherwise from the file start, and
  // they point at the chunk header. An offset of 4 thus needs frame data at 8954 + 4 + 8 = 8966.
  const uint64_t moviFourcc = l.ix00Offsets.empty() ? 0 : 8954;
  for (size_t i = 0; i < n && i < l.idx1.size(); ++i) {
    const AviIdx1Entry& e = l.idx1[i];
    // Key flags come from the 'ix00' entries; a frame without one is taken as a delta frame, so
    // its idx1 flags must be 0.
    const bool key = i < standard.size() && standard[i].key;
    if (e.chunkId != base::MakeFourCc("00dc") || e.size != l.frames[i].size ||
        moviFourcc + e.offset + 8 != l.frames[i].dataOffset || e.flags != (key ? 0x10u : 0u)) {
      p.push_back("idx1 entry " + std::to_string(i) + " does not name its frame");
      break;
    }
  }
  return p;
}

bool SaveFramesForCheck(const std::string& prefix, const std::vector<std::vector<uint8_t>>& frames,
                        const std::vector<bool>& keys) {
  FILE* bin = std::fopen((prefix + ".bin").c_str(), "wb");
  FILE* csv = std::fopen((prefix + ".csv").c_str(), "w");
  bool ok = bin && csv;
  for (size_t i = 0; ok && i < frames.size(); ++i) {
    // An empty frame skips fwrite but still gets its line with size 0, which keeps the lines in
    // step with the frames. keys must have an element for each frame.
    ok = (frames[i].empty() || std::fwrite(frames[i].data(), 1, frames[i].size(), bin) == frames[i].size()) &&
         std::fprintf(csv, "%lu,%d\n", (unsigned long)frames[i].size(), keys[i] ? 1 : 0) > 0;
  }
  // fclose comes before && ok so that the file is closed after an earlier failure too, and a
  // failed final flush turns the result false.
  if (bin) ok = std::fclose(bin) == 0 && ok;
  if (csv) ok = std::fclose(csv) == 0 && ok;
  return ok;
}

}  // namespace enhancer::testing
