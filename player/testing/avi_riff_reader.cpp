/*
 * Parses an AVI file from memory: ParseAvi checks the RIFF signature, then a recursive walk
 * descends into each LIST and sorts headers, formats, index entries and data chunks into one
 * AviFileRead. The first problem ends the whole walk with ok false and its error text, but what
 * was collected before it stays in the result. ReadAviFile only loads the bytes first.
 */
#include "player/testing/avi_riff_reader.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "base/testing/file_bytes.h"

namespace player::testing {

namespace {

// Neither this nor Tag checks bounds; callers compare sizes before reading.
uint32_t Le32(const std::vector<uint8_t>& b, uint64_t at) { return base::LoadLe32(&b[at]); }

std::string Tag(const std::vector<uint8_t>& b, uint64_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Two leading decimal digits give the stream, so "01wb" is 1, while "JUNK" and "ix00" give -1.
int StreamOf(const std::string& id) {
  if (id.size() != 4 || id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
  return (id[0] - '0') * 10 + (id[1] - '0');
}

struct Parser {
  const std::vector<uint8_t>& b;
  AviFileRead& out;

  bool Fail(const std::string& why) {
    if (out.error.empty()) out.error = why;
    return false;
  }

  // Walks the chunks in [begin, end).
  bool Walk(uint64_t begin, uint64_t end, const std::string& list) {
    uint64_t at = begin;
    // Fewer than eight leftover bytes cannot hold a chunk header and end the walk without an
    // error.
    while (at + 8 <= end) {
      const std::string id = Tag(b, at);
      const uint64_t size = Le32(b, at + 4);
      const uint64_t payload = at + 8;
      // The sums are 64-bit, so a size near 4 GiB cannot wrap around and pass this test.
      if (payload + size > end) return Fail("chunk " + id + " runs past its list");
      if (id == "LIST") {
        if (size < 4) return Fail("short LIST");
        // The first four payload bytes are the list's type; the inner walk needs it to recognise
        // data chunks.
        if (!Walk(payload + 4, payload + size, Tag(b, payload))) return false;
      } else if (id == "avih") {
        if (size < 56) return Fail("short avih");
        out.microSecPerFrame = Le32(b, payload);
        out.totalFrames = Le32(b, payload + 16);
        out.streams = Le32(b, payload + 24);
        out.width = Le32(b, payload + 32);
        out.height = Le32(b, payload + 36);
      } else if (id == "strh") {
        if (size < 48) return Fail("short strh");
        AviStreamHeaderRead h;
        h.type = Tag(b, payload);
        h.handler = Tag(b, payload + 4);
        h.flags = Le32(b, payload + 8);
        h.scale = Le32(b, payload + 20);
        h.rate = Le32(b, payload + 24);
        h.start = Le32(b, payload + 28);
        h.length = Le32(b, payload + 32);
        h.suggestedBufferSize = Le32(b, payload + 36);
        h.sampleSize = Le32(b, payload + 44);
        h.headerOffset = payload;
        out.streamHeaders.push_back(h);
      } else if (id == "strf") {
        // A format belongs to the stream header read last, so the order strh, strf is required.
        if (out.streamHeaders.empty()) return Fail("strf before strh");
        out.streamHeaders.back().format.assign(b.begin() + payload, b.begin() + payload + size);
      } else if (id == "idx1") {
        for (uint64_t e = payload; e + 16 <= payload + size; e += 16)
          out.index.push_back({Tag(b, e), Le32(b, e + 4), Le32(b, e + 8), Le32(b, e + 12)});
      } else if (list == "movi" || list == "rec ") {
        // Other chunks inside the data lists land here too, JUNK included; ChunksOf filters them
        // out by id.
        out.movi.push_back({id, static_cast<uint32_t>(size), payload});
      }
      // Chunks are padded to an even length that size does not count: a size of 5 moves on by 8 +
      // 6 bytes.
      at = payload + size + (size & 1);
    }
    return true;
  }
};

}  // namespace

std::vector<AviChunkRead> AviFileRead::ChunksOf(int stream) const {
  std::vector<AviChunkRead> r;
  for (const auto& c : movi)
    if (StreamOf(c.id) == stream) r.push_back(c);
  return r;
}

std::vector<AviIndexEntryRead> AviFileRead::IndexOf(int stream) const {
  std::vector<AviIndexEntryRead> r;
  for (const auto& e : index)
    if (StreamOf(e.id) == stream) r.push_back(e);
  return r;
}

AviFileRead ParseAvi(const std::vector<uint8_t>& bytes) {
  AviFileRead out;
  if (bytes.size() < 12 || Tag(bytes, 0) != "RIFF" || Tag(bytes, 8) != "AVI ") {
    out.error = "not a RIFF AVI file";
    return out;
  }
  // The size field counts from byte 8; one that claims more than the file holds is cut to the
  // bytes present.
  const uint64_t riffEnd = std::min<uint64_t>(bytes.size(), 8 + uint64_t(Le32(bytes, 4)));
  Parser p{bytes, out};
  out.ok = p.Walk(12, riffEnd, "AVI ");
  return out;
}

AviFileRead ReadAviFile(const std::string& path) {
  if (!base::testing::FileExists(path)) {
    AviFileRead out;
    out.error = "cannot open " + path;
    return out;
  }
  return ParseAvi(base::testing::ReadFileBytes(path));
}

}  // namespace player::testing
