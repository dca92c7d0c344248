// CodecBridge: the enhancer's one entry to its three decoders. A record of
// any FourCC becomes a YUY2 picture: 'INT$' through the decode.dll channels,
// 'IJPG' through the JPEG decoder library, every other FourCC through the
// codec dispatcher. It keeps the decoders set up across frames, re-syncs a
// key-frame group when a frame does not follow the last one decoded, paints
// the lost-video picture, tracks the lock state of encrypted streams, owns
// the program-wide frame buffer and drives the export's encoder.
//
// The outside libraries are reached through two small interfaces so that the
// bridge is tested natively with fakes; the programs pass the linked
// dispatcher and the JPEG library from their own folder (enhancer/win32/).
//
// Every output is given with its size in bytes: a picture that would not fit
// is refused (false), never written past the end.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/endian.h"
#include "codec/dispatcher/orv_codec51.h"
#include "codec/jpegdec/tesvik_api.h"
#include "storage/dvr_record_file.h"
#include "storage/frame_info.h"

namespace enhancer {

class CDecodeDllChannels;

constexpr uint32_t kFourCcInt = base::MakeFourCc('I', 'N', 'T', '$');
constexpr uint32_t kFourCcIjpg = base::MakeFourCc('I', 'J', 'P', 'G');
constexpr uint32_t kFourCcYuy2 = base::MakeFourCc('Y', 'U', 'Y', '2');
constexpr uint32_t kFourCcXvid = base::MakeFourCc('X', 'V', 'I', 'D');

// The frame buffer is 720 x 576 x 3 bytes, or 1920 x 1200 x 3 for larger pictures.
constexpr size_t kFrameBufferSmall = 1244160;
constexpr size_t kFrameBufferLarge = 6912000;
constexpr int kMaxPictureWidth = 1920;
constexpr int kMaxPictureHeight = 1200;

// Lost video: a 10-byte payload "VideoLoss" (any case) paints every pixel
// pair Y 15, U 108, V 158 (bytes 0x0F 0x6C 0x0F 0x9E).
constexpr uint32_t kVideoLossWord = 0x9E0F6C0Fu;

// The codec dispatcher's calls the bridge makes (ORV_ functions).
class DispatcherApi {
 public:
  virtual ~DispatcherApi() = default;
  virtual int CodecInit() = 0;
  virtual int CodecClose() = 0;
  virtual CodecHandle* AcquireCodec4CC(uint32_t fourcc, int mode) = 0;
  virtual int ReleaseCodec(CodecHandle* handle) = 0;
  virtual int GetParam(CodecHandle* handle, CodecParams* params) = 0;
  virtual int SetParam(CodecHandle* handle, CodecParams* params) = 0;
  virtual int DecodeStart(CodecHandle* handle) = 0;
  virtual int DecodeFrame(CodecHandle* handle, void* dst, const void* src, int* len, int* flags) = 0;
  virtual int DecodeEnd(CodecHandle* handle) = 0;
  virtual int EncodeStart(CodecHandle* handle) = 0;
  virtual int EncodeFrame(CodecHandle* handle, const void* src, void* dst, int* len, int* keyFlag) = 0;
  virtual int EncodeEnd(CodecHandle* handle) = 0;
};

// The JPEG decoder library's three functions, bound by Load.
class JpegLibraryApi {
 public:
  virtual ~JpegLibraryApi() = default;
  // False, with a reason naming the library or the missing function, when
  // the library cannot be used; no other call is made then.
  virtual bool Load(std::string* reason) = 0;
  virtual void Unload() = 0;
  virtual CJpegDecoder* InitDecoder(const void* settings) = 0;
  virtual const uint8_t* DecodeFrame(CJpegDecoder* decoder, const uint8_t* jpeg, const int* size,
                                     JpegDecodeInfo* info) = 0;
  virtual int FreeDecoder(CJpegDecoder* decoder) = 0;
};

struct DecodeRequest {
  uint32_t fourcc = 0;  // of the compressed frame
  uint32_t outFourcc = kFourCcYuy2;
  const uint8_t* data = nullptr;
  int length = 0;  // compressed bytes
  uint8_t* output = nullptr;
  size_t outputBytes = 0;  // room at output
  int width = 0;
  int height = 0;
};

struct EncodeRequest {
  uint32_t fourcc = kFourCcXvid;  // of the compressed format
  uint32_t inFourcc = kFourCcYuy2;
  const uint8_t* input = nullptr;
  uint8_t* output = nullptr;
  int width = 0;
  int height = 0;
  int* length = nullptr;  // in: room at output; out: compressed bytes
};

class CodecBridge {
 public:
  // Any of the three may be null: that decoder is then unavailable.
  CodecBridge(DispatcherApi* dispatcher, JpegLibraryApi* jpeg, CDecodeDllChannels* intChannels);
  ~CodecBridge();
  CodecBridge(const CodecBridge&) = delete;
  CodecBridge& operator=(const CodecBridge&) = delete;

  // Start-up: the dispatcher's initialisation (its result is not needed) and
  // the JPEG library; without it every 'IJPG' frame is not decodable.
  void InitCodecs();
  // Exit: decoders and encoder ended and released, the JPEG library freed.
  void ExitCodecs();
  bool JpegAvailable() const { return jpegLoaded_; }
  const std::string& JpegLoadError() const { return jpegError_; }

  // One record (with its payload) to a YUY2 picture of width x height x 2
  // bytes at output. Re-syncs the group from its key frame first when the
  // frame does not follow the last one decoded or the key words changed;
  // then frame and file rest on the wanted record. False when no picture of
  // this frame was made (the caller skips it).
  bool DecodeRecord(uint8_t* output, size_t outputBytes, storage::FrameInfo* frame, storage::CDvrRecordFile* file);
  // Decodes the group's key frame and the video frames after it, up to the
  // wanted sequence number, into a scratch picture in the frame buffer.
  bool ResyncFromKeyFrame(uint32_t wantedSequence, storage::FrameInfo* frame, storage::CDvrRecordFile* file);
  bool DecodeByFourCC(const storage::FrameInfo& frame, uint8_t* output, size_t outputBytes);
  bool DecodeWithCodec(const DecodeRequest& request);

  // The export's encoder. True when the encoder made a frame (result 0, or
  // 23 and above), with *request.length the compressed size.
  bool EncodeWithCodec(const EncodeRequest& request);
  // Encodes a YUY2 picture of the frame's size with the frame's FourCC; the
  // frame's length takes the compressed size (outputBytes going in). The
  // encoder's own answer is returned.
  bool EncodeRecordFrame(uint8_t* output, size_t outputBytes, const uint8_t* input, storage::FrameInfo* frame);

  // Key words of the shown stream (the lock icon's password) and the lock
  // state of the last dispatcher decode (LOCK_NONE, LOCK_LOCKED, LOCK_UNLOCKED).
  void SetKeyWords(int32_t word1, int32_t word2);
  int32_t KeyWord1() const { return keyWord1_; }
  int32_t KeyWord2() const { return keyWord2_; }
  int LockState() const { return lockState_; }
  // A file is opened: lock state and both key words back to 0.
  void ResetForNewFile();

  // The program-wide frame buffer: 1,244,160 bytes, grown to 6,912,000 for a
  // larger request and shrunk back for a small one while nobody holds it.
  // Null for more than 6,912,000 bytes, or when it is held and too small.
  // Every successful lock is paired with UnlockFrameBuffer.
  uint8_t* LockFrameBuffer(size_t bytes);
  void UnlockFrameBuffer();
  size_t FrameBufferSize();

 private:
  struct Setup {
    uint32_t fourcc = 0;
    int width = 0, height = 0;
    int32_t key1 = 0, key2 = 0;
    bool operator==(const Setup& o) const {
      return fourcc == o.fourcc && width == o.width && height == o.height && key1 == o.key1 && key2 == o.key2;
    }
  };
  void ReleaseDecoder();
  void ReleaseEncoder();

  DispatcherApi* dispatcher_;
  JpegLibraryApi* jpeg_;
  CDecodeDllChannels* intChannels_;
  bool jpegLoaded_ = false;
  std::string jpegError_;

  std::atomic<int32_t> keyWord1_{0}, keyWord2_{0};
  std::atomic<int> lockState_{LOCK_NONE};

  CodecHandle* decoder_ = nullptr;
  Setup decoderSetup_;
  bool decoderUsable_ = false;
  CJpegDecoder* jpegDecoder_ = nullptr;
  CodecHandle* encoder_ = nullptr;
  Setup encoderSetup_;
  bool encoderUsable_ = false;
  int lastGroupPosition_ = 0;
  int32_t lastKey1_ = 0, lastKey2_ = 0;

  std::mutex frameBufferLock_;
  std::vector<uint8_t> frameBuffer_;
  int frameBufferHolders_ = 0;
};

}  // namespace enhancer
