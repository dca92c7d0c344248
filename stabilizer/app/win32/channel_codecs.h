// The stabiliser's codec glue: one set of decoder and encoder slots per
// channel (0 playback and exports, 1 analysis, 2 export encoder), so the
// playback and analysis threads decode at the same time without sharing a
// codec. Records are decoded by their FourCC: 'INT$' through "decode.dll",
// 'IJPG' through the JPEG decoder library, everything else through the codec
// dispatcher.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/dispatcher/orv_codec51.h"
#include "codec/jpegdec/tesvik_api.h"
#include "storage/dvr_record_file.h"
#include "storage/frame_info.h"

namespace stabilizer {

constexpr int kCodecChannels = 4;
constexpr int kPlaybackChannel = 0;
constexpr int kAnalysisChannel = 1;
constexpr int kExportChannel = 2;
// The largest encoded frame an export keeps.
constexpr int kMaxEncodedFrame = 256000;

class ChannelCodecs {
 public:
  ChannelCodecs() = default;
  ~ChannelCodecs();
  ChannelCodecs(const ChannelCodecs&) = delete;
  ChannelCodecs& operator=(const ChannelCodecs&) = delete;

  // Starts the dispatcher and loads the JPEG decoder library by name.
  void Init();
  // Releases every channel's codecs, the JPEG library and the dispatcher.
  void Release();
  void ReleaseEncoders();
  // A new file: lock state and key words back to 0.
  void ResetKeys();

  // One record to a YUY2 picture of its width x height at output (which
  // holds at least that), re-syncing from the group's key frame through
  // `file` when the record does not follow the last one decoded on this
  // channel. False when nothing could be decoded.
  bool DecodeRecordOnChannel(int channel, uint8_t* output, storage::FrameInfo* frame, storage::CDvrRecordFile* file);

  // The encoded length (0: not encoded). keyFrame tells whether the encoder
  // made a key frame.
  int EncodeOnChannel(int channel, uint32_t fourcc, const uint8_t* input, uint8_t* output, int width, int height,
                      int inputSize, int quality, bool keyRequest, bool* keyFrame);

  int LockState() const { return lockState_; }

 private:
  struct Channel {
    CodecHandle* decoder = nullptr;
    uint32_t decFourcc = 0;
    int decWidth = 0, decHeight = 0;
    CJpegDecoder* jpeg = nullptr;
    CodecHandle* encoder = nullptr;
    uint32_t encFourcc = 0;
    int encQuality = 0, encWidth = 0, encHeight = 0;
    int lastGroupPosition = 0;
    bool started = false;
    std::vector<uint8_t> scratch;  // re-sync pictures
    std::vector<uint8_t> encoded;  // the encoder's own output
  };

  bool Resync(int channel, uint32_t wanted, storage::FrameInfo* frame, storage::CDvrRecordFile* file);
  bool DecodeByFourCC(int channel, const storage::FrameInfo& frame, uint8_t* output);
  bool DecodeWithCodec(int channel, const storage::FrameInfo& frame, uint8_t* output);
  void ReleaseDecoder(Channel& c);

  Channel channels_[kCodecChannels];
  void* jpegLibrary_ = nullptr;
  InitDecoderFn initDecoder_ = nullptr;
  DecodeFrameFn decodeFrame_ = nullptr;
  FreeDecoderFn freeDecoder_ = nullptr;
  int lockState_ = 0;
  bool started_ = false;
};

}  // namespace stabilizer
