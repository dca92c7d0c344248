/*
 * Collects the frames of one tick, decodes them in parallel by channel and then draws the tiles on
 * the calling thread. Add and AddEmpty only store jobs, in reading order; the work happens in
 * Flush, which runs early when the queue is full. Frame data is referenced, not copied.
 */
#include "player/playback/decode_queue.h"

#include <algorithm>

#include "player/playback/channel_workers.h"

namespace player {

void DecodeQueue::Add(int channel, const uint8_t* data, uint32_t length, int width, int height, bool draw) {
  Push({channel, data, length, width, height, draw});
}

void DecodeQueue::AddEmpty(int channel) { Push({channel, nullptr, 0, 0, 0, true}); }

void DecodeQueue::Push(const Job& job) {
  if (count_ == static_cast<int>(jobs_.size())) Flush();
  jobs_[static_cast<size_t>(count_++)] = job;
}

void DecodeQueue::Flush() {
  const int count = count_;
  count_ = 0;
  if (count == 0) return;
  // Lists each channel once. With jobs for channels 2, 5, 2 the list is 2, 5, which makes two
  // parallel jobs, and no two threads write to the same decoded buffer.
  std::array<int, kChannelCount> channels{};
  int channelCount = 0;
  for (int j = 0; j < count; ++j) {
    const Job& job = jobs_[static_cast<size_t>(j)];
    const auto end = channels.begin() + channelCount;
    if (job.data && std::find(channels.begin(), end, job.channel) == end)
      channels[static_cast<size_t>(channelCount++)] = job.channel;
  }
  if (IChannelDecoders* decoders = services_.decoders) {
    const auto decodeChannel = [&](int k) {
      const int channel = channels[static_cast<size_t>(k)];
      // Walks the whole queue in order, so a channel's second frame is decoded after the first one
      // it may refer to.
      for (int j = 0; j < count; ++j) {
        const Job& job = jobs_[static_cast<size_t>(j)];
        if (job.data && job.channel == channel)
          decoders->Decode(channel, job.data, job.length, services_.buffers->Decoded(channel), kDecodedFrameBytes,
                           job.width, job.height);
      }
    };
    if (services_.workers)
      services_.workers->Run(channelCount, decodeChannel);
    else
      for (int k = 0; k < channelCount; ++k) decodeChannel(k);
  }
  // Starts only after Run has returned, when every decoded buffer is complete.
  for (int j = 0; j < count; ++j) {
    const Job& job = jobs_[static_cast<size_t>(j)];
    if (!job.data)
      view_.DrawTile(job.channel, nullptr, 0, 0);
    else if (job.draw)
      view_.DrawTile(job.channel, services_.buffers->Decoded(job.channel), job.width, job.height);
  }
}

}  // namespace player
