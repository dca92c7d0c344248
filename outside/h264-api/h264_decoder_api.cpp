// "TKRHD50.dll": H.264 decoding to YUY2 with the codec host; the three decode
// calls choose the deblocking.
#define OUTSIDE_BUILDING_TKRHD50
#include "outside/include/h264_decoder_interface.h"

#include <cstring>
#include <new>

#include "outside/client/host_client.h"

namespace {

using namespace outside;

// Decodes one H.264 access unit per call into the caller's YUY2 buffer by passing it to the codec
// host. The three decode calls share DecodeWith and differ only in the flags they send. The host's
// decoder is opened by the first frame after creation or after new key words, so the words have to
// be set before the frame they unlock. The handle keeps the client, the words and the last ratio
// from Init to Release.
struct Decoder {
  HostClient client;
  int key_word1 = 0;
  int key_word2 = 0;
  int wm_ratio = 0;
};

int DecodeWith(void* handle, const void* src, void* dst, int length, int deblock_flags) {
  Decoder* decoder = static_cast<Decoder*>(handle);
  if (decoder == nullptr || src == nullptr || dst == nullptr || length <= 0 || unsigned(length) > kMaxPayload - 16) {
    return H264_DEC_BAD_PARAM;
  }
  // A decode that fails past the parameter check leaves 0 here; a written picture sets 100.
  decoder->wm_ratio = 0;
  if (!decoder->client.IsOpen()) {
    OpenRequest open;
    open.kind = CoderKind::H264Decoder;
    open.width = H264_DECODER_MAX_WIDTH;
    open.height = H264_DECODER_MAX_HEIGHT;
    open.format = PixelFormat::Yuy2;
    open.key_word1 = decoder->key_word1;
    open.key_word2 = decoder->key_word2;
    if (!decoder->client.Open(open)) {
      return H264_DEC_FAILED;
    }
  }
  FrameRequest request;
  request.flags = deblock_flags;
  const uint8_t* bytes = static_cast<const uint8_t*>(src);
  request.data.assign(bytes, bytes + length);
  Reply reply;
  if (!decoder->client.Code(request, reply)) {
    return H264_DEC_FAILED;
  }
  // The key state is tested before the status, so a locked frame is reported as locked whatever
  // status comes with it.
  if (reply.keyed == KeyedState::WrongKey) {
    return H264_DEC_KEYED_LOCKED;
  }
  if (reply.keyed == KeyedState::NoKey) {
    return H264_DEC_KEYED_LOCKED2;
  }
  if (reply.status == HostStatus::TooLarge) {
    return H264_DEC_UNSUPPORTED;
  }
  if (reply.status == HostStatus::NoOutput) {
    return H264_DEC_NO_PICTURE;
  }
  // The exact size test bounds the copy below: at most 720 x 576 x 2 = 829440 bytes reach dst.
  if (reply.status != HostStatus::Ok || reply.width > H264_DECODER_MAX_WIDTH ||
      reply.height > H264_DECODER_MAX_HEIGHT || reply.Size() != size_t(reply.width) * reply.height * 2) {
    return H264_DEC_FAILED;
  }
  CopyBytes(dst, reply.Bytes(), reply.Size());
  decoder->wm_ratio = 100;
  return reply.keyed == KeyedState::Unlocked ? H264_DEC_KEYED_UNLOCKED : H264_DEC_OK;
}

}  // namespace

extern "C" void* OUTSIDE_CALL Init(void) { return new (std::nothrow) Decoder; }

// key_word2 comes before key_word1 here. Both are plain ints, so a swapped call still compiles.
extern "C" void OUTSIDE_CALL Assign_Param(void* handle, int key_mode, int key_word2, int key_word1, void* mb_map,
                                          int mb_map_flag) {
  (void)key_mode;
  (void)mb_map;
  (void)mb_map_flag;
  Decoder* decoder = static_cast<Decoder*>(handle);
  if (decoder == nullptr) {
    return;
  }
  decoder->key_word1 = key_word1;
  decoder->key_word2 = key_word2;
  decoder->client.Close();  // the next frame opens the decoder with these words
}

extern "C" int OUTSIDE_CALL Decode(void* handle, const void* src, void* dst, int length) {
  return DecodeWith(handle, src, dst, length, 0);
}

extern "C" int OUTSIDE_CALL Decode_adaptive(void* handle, const void* src, void* dst, int length) {
  return DecodeWith(handle, src, dst, length, kDeblockRefOnly);
}

extern "C" int OUTSIDE_CALL Decode_nondeblock(void* handle, const void* src, void* dst, int length) {
  return DecodeWith(handle, src, dst, length, kDeblockNone);
}

extern "C" int OUTSIDE_CALL Get_Wmratio(void* handle) {
  const Decoder* decoder = static_cast<const Decoder*>(handle);
  return decoder != nullptr ? decoder->wm_ratio : 0;
}

extern "C" void OUTSIDE_CALL Release(void* handle) { delete static_cast<Decoder*>(handle); }
