// A small RIFF/AVI reader for tests: it walks the chunks of a finished AVI
// file on its own (it shares no code with the writer) and reports what a
// player would find: the main header, each stream's header and format, the
// data chunks and the key-frame flags of the index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

struct AviStreamHeaderRead {
  std::string type;  // "vids", "auds"
  std::string handler;
  uint32_t flags = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t sampleSize = 0;
  std::vector<uint8_t> format;  // the 'strf' chunk
  uint64_t headerOffset = 0;    // file offset of the 'strh' payload
};

struct AviChunkRead {
  std::string id;  // "00dc", "01wb" ...
  uint32_t size = 0;
  uint64_t offset = 0;  // file offset of the payload
};

struct AviIndexEntryRead {
  std::string id;
  uint32_t flags = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct AviFileRead {
  bool ok = false;
  std::string error;
  uint32_t microSecPerFrame = 0;
  uint32_t totalFrames = 0;
  uint32_t streams = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<AviStreamHeaderRead> streamHeaders;
  std::vector<AviChunkRead> movi;
  std::vector<AviIndexEntryRead> index;

  // Chunks of stream n ("00..", "01..") in the 'movi' list, in file order.
  std::vector<AviChunkRead> ChunksOf(int stream) const;
  // The index entries of stream n, in index order.
  std::vector<AviIndexEntryRead> IndexOf(int stream) const;
};

AviFileRead ReadAviFile(const std::string& path);
AviFileRead ParseAvi(const std::vector<uint8_t>& bytes);

}  // namespace player::testing
