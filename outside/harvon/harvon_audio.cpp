// "Harvon.dll": G.711 u-law (codec 3) and A-law (codec 4) to 16-bit PCM.
#include <atomic>

#include "outside/include/harvon.h"

namespace {

// Expands one-byte G.711 samples to 16-bit PCM by arithmetic on each sample. Init_audio and
// Release_audio count users, and Decode_audio refuses to run while the count is zero.
std::atomic<int> g_users{0};

int ULawToLinear(unsigned char code) {
  code = static_cast<unsigned char>(~code);
  // 0xFF inverts to 0 and gives 0; 0x00 inverts to 0xFF and gives 0x84 - (0xFC << 7) = -32124.
  int t = ((code & 0x0F) << 3) + 0x84;
  t <<= (code & 0x70) >> 4;
  return (code & 0x80) ? 0x84 - t : t - 0x84;
}

int ALawToLinear(unsigned char code) {
  code ^= 0x55;
  int t = (code & 0x0F) << 4;
  const int segment = (code & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (segment > 1) t <<= segment - 1;
  }
  return (code & 0x80) ? t : -t;
}

}  // namespace

extern "C" int OUTSIDE_CALL Init_audio(void) {
  ++g_users;
  return HARVON_OK;
}

extern "C" int OUTSIDE_CALL Release_audio(void) {
  int users = g_users.load();
  // A failed exchange reloads users, so surplus releases cannot take the count below zero.
  while (users > 0 && !g_users.compare_exchange_weak(users, users - 1)) {
  }
  return HARVON_OK;
}

extern "C" int OUTSIDE_CALL Decode_audio(int codec, const unsigned char* data, int bytes, short* samples, int* length) {
  if (g_users.load() <= 0) return HARVON_ERR_NOT_READY;
  if (codec != HARVON_CODEC_ULAW && codec != HARVON_CODEC_ALAW) return HARVON_ERR_CODEC;
  if (length == nullptr || bytes < 0 || (bytes > 0 && (data == nullptr || samples == nullptr))) return HARVON_ERR_PARAM;
  // *length is the room in bytes; halving it avoids overflow in bytes * 2.
  if (*length < 0 || *length / 2 < bytes) return HARVON_ERR_ROOM;
  for (int i = 0; i < bytes; ++i)
    samples[i] = static_cast<short>(codec == HARVON_CODEC_ULAW ? ULawToLinear(data[i]) : ALawToLinear(data[i]));
  *length = bytes * 2;
  return HARVON_OK;
}
