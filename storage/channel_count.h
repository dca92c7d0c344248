// The camera channels of a recorder. Every per-channel table of the suite
// (presence flags, decoders, record files, tiles, frames) has this many
// entries, channel 0 to 15, shown to the user as 1 to 16.
#pragma once

namespace storage {

constexpr int kChannelCount = 16;

}  // namespace storage
