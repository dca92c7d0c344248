// The D1 MPEG-4 stream of the decode benchmark, cut into frames the way the
// recorder stores them (the first frame carries the stream header).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "fixtures/mpeg4_samples.h"

inline std::vector<std::vector<uint8_t>> LoadD1Frames(const std::string& path) {
  const std::vector<uint8_t> data = base::testing::ReadFileBytes(path);
  std::vector<std::vector<uint8_t>> frames;
  if (data.empty()) {
    return frames;
  }
  const fixtures::Mpeg4Sample sample = fixtures::SplitElementaryStream(data.data(), data.size());
  for (size_t k = 0; k < sample.vops.size(); ++k) {
    std::vector<uint8_t> frame = k == 0 ? sample.streamHeader : std::vector<uint8_t>();
    frame.insert(frame.end(), sample.vops[k].begin(), sample.vops[k].end());
    frames.push_back(std::move(frame));
  }
  return frames;
}
