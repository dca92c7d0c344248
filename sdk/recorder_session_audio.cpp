// CRecorderSession: the audio connection, its thread and audio delivery.
#include <algorithm>
#include <cstring>

#include "codec/keydialog/secure_wipe.h"
#include "outside/include/harvon.h"
#include "sdk/recorder_session.h"
#include "sdk/stream_reader.h"
#include "storage/ima_adpcm_decoder.h"

namespace sdk {

namespace {

// Input per callback so that the decoded samples fit one record: G.721
// gives 4 bytes per data byte, the outside codecs 2.
constexpr size_t kG721ChunkBytes = kMaxAudioDelivery / 4;
constexpr size_t kOutsideChunkBytes = kMaxAudioDelivery / 2;

}  // namespace

// Rights are checked before the running audio is touched, so a refused channel leaves it playing.
// Once StopAudio has run, a later failure leaves the session without audio.
int CRecorderSession::StartAudio(int channel, int type) {
  static const int kKinds[] = {1, 4, 8};
  if (type < 0 || type > 2) return SDR_OK;
  std::string request;
  {
    std::lock_guard<std::mutex> guard(state_);
    const uint32_t allowed = availableMask_ & channelRights_;
    // The range test comes first because shifting by a negative or oversized count is undefined.
    // With available 0b0110 and rights 0b0011, allowed is 0b0010 and only channel 1 passes.
    if (channel < 0 || channel >= kMaxChannels || ((allowed >> channel) & 1) == 0) {
      lastError_ = "channel " + std::to_string(channel) + " is not available for audio";
      return SDR_NO_CAMERA;
    }
    // The text is built under the lock from the stored credentials, so no lock is held during the
    // network calls below.
    request = AudioRequestText(channel, kKinds[type], user_, password64_);
  }
  // A second start replaces the running audio: the thread ends before its
  // decoder starts afresh.
  StopAudio();
  uint8_t block[kAudioRequestBlockSize];
  const bool fits = FillBlock(block, sizeof block, request, sizeof block);
  // The request carries the credentials and is wiped as soon as the block holds them, ahead of the
  // returns that follow.
  keydialog::SecureWipe(request);
  if (!fits) {
    Fail("user name and password are too long for the audio request");
    return SDR_LOGIN_REFUSED;
  }
  std::shared_ptr<Socket> socket = OpenConnection();
  if (socket == nullptr) {
    keydialog::SecureWipe(block, sizeof block);
    Message(SDR_CONNECT_FAILED);
    return SDR_CONNECT_FAILED;
  }
  uint8_t reply[kAudioReplySize];
  NetStatus status = WriteAll(*socket, block, sizeof block, ReplyBounds());
  keydialog::SecureWipe(block, sizeof block);
  // The reply is read only after a complete send, so status keeps the first failure and the test
  // below never looks at an unfilled reply.
  if (status == NetStatus::kOk) status = ReadExact(*socket, reply, sizeof reply, ReplyBounds());
  if (status != NetStatus::kOk || !StartsWithOk(reply, sizeof reply)) {
    Fail(status != NetStatus::kOk ? std::string("audio: ") + NetStatusText(status) : "the recorder refused audio");
    // This socket is not in audio_ yet, so StopAudio could not reach it; it has to be ended here.
    socket->Abort();
    return SDR_LOGIN_REFUSED;
  }
  audioDecoder_.Init(CAudioStreamDecoder::kKindG721, 8000);
  {
    std::lock_guard<std::mutex> guard(connections_);
    audio_ = socket;
  }
  std::lock_guard<std::mutex> guard(threads_);
  // A thread that ended by itself is still joinable, and assigning over a joinable std::thread
  // terminates the program.
  if (audioThread_.joinable()) audioThread_.join();
  // Both flags are set before the thread exists. Set afterwards, the thread could see the old stop
  // flag and leave at once, or its own "ended" could be overwritten with true.
  audioStop_ = false;
  audioRunning_ = true;
  audioThread_ = std::thread(&CRecorderSession::AudioThread, this, socket);
  return SDR_OK;
}

void CRecorderSession::StopAudio() {
  StopAudioThread();
  // When called from the audio callback, the thread is still inside DeliverAudio and may be using
  // the decoder, so it stays open.
  if (!audioRunning_) audioDecoder_.Close();
}

void CRecorderSession::AudioThread(std::shared_ptr<Socket> socket) {
  audioThreadId_ = std::this_thread::get_id();
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxAudioPacket]);
  std::unique_ptr<DecodedAudioFrame> record(new DecodedAudioFrame());
  std::unique_ptr<int16_t[]> pcm(new int16_t[kMaxAudioDelivery / 2]);
  const WaitBounds bounds{env_.timeouts.dataWaitMs, &audioStop_};
  while (!audioStop_) {
    const AudioRead read = ReadAudioPacket(*socket, buffer.get(), bounds);
    if (read.event == AudioEvent::kEnd) {
      // A read cut short by the stop flag also arrives as kEnd; only an end nobody asked for is
      // recorded as a failure.
      if (!audioStop_)
        Fail(read.check != AudioCheck::kOk ? "audio packet length outside 32..64000"
                                           : std::string("audio: ") + NetStatusText(read.net));
      break;
    }
    if (read.event == AudioEvent::kPacket) DeliverAudio(read.data, read.size, read.header.codec, *record, pcm.get());
  }
  // Thread ids can be reused after a thread ends, so a stale one could make StopAudioThread take a
  // client's thread for this one.
  audioThreadId_ = std::thread::id();
  ThreadEnded(audioRunning_, audio_, socket);
}

void CRecorderSession::CallAudio(DecodedAudioFrame& record, uint32_t fourcc, const void* data, size_t bytes) {
  Callback<AudioFrameFn> callback;
  {
    std::lock_guard<std::mutex> guard(callbacks_);
    // The pair is copied so that the client's function runs without callbacks_ held.
    callback = audioCallback_;
  }
  if (callback.fn == nullptr || bytes == 0) return;
  std::memcpy(record.samples, data, bytes);
  record.fourcc = fourcc;
  record.length = uint16_t(bytes);
  callback.fn(callback.user, &record);
  std::lock_guard<std::mutex> guard(state_);
  ++stats_.audioCallbacks;
}

void CRecorderSession::DeliverAudio(const uint8_t* data, size_t size, int64_t codec, DecodedAudioFrame& record,
                                    int16_t* samples) {
  {
    std::lock_guard<std::mutex> guard(callbacks_);
    if (audioCallback_.fn == nullptr) return;
  }
  // Without a callback the packet counts neither as delivered nor as dropped. Otherwise one part
  // that went out is enough: a packet whose second part fails to decode still counts as delivered.
  bool delivered = false;
  switch (codec) {
    case kAudioCodecG721:
      // Four output bytes per data byte: a long packet goes out in parts.
      for (size_t at = 0; at < size; at += kG721ChunkBytes) {
        size_t length = 0;
        if (!audioDecoder_.Decode(data + at, std::min(kG721ChunkBytes, size - at), samples, kMaxAudioDelivery, length))
          break;
        CallAudio(record, kAudioFourccPcm, samples, length);
        delivered = true;
      }
      break;
    case kAudioCodecOutside3:
    case kAudioCodecOutside4:
      for (size_t at = 0; at < size; at += kOutsideChunkBytes) {
        // The capacity goes in through length and the result comes back in it, so it is checked
        // again before it is used as a copy size.
        int length = int(kMaxAudioDelivery);
        if (Decode_audio(int(codec), data + at, int(std::min(kOutsideChunkBytes, size - at)), samples, &length) !=
                HARVON_OK ||
            length < 0 || size_t(length) > kMaxAudioDelivery)
          break;
        CallAudio(record, kAudioFourccPcm, samples, size_t(length));
        delivered = true;
      }
      break;
    case kAudioCodecImaAdpcm: {
      // Each 4,040 bytes are one second; a shorter packet gives what it holds.
      storage::CImaAdpcmDecoder decoder;
      // The decoder is new for each packet, so its state carries over between the parts of one
      // packet but not to the next packet.
      for (size_t at = 0; at < size; at += storage::kImaPacketBytes) {
        size_t length = 0;
        if (!decoder.DecodePacket(data + at, size - at, samples, kMaxAudioDelivery, length)) break;
        CallAudio(record, kAudioFourccPcm, samples, length);
        delivered = true;
      }
      break;
    }
    case kAudioCodecPcm16:
      CallAudio(record, kAudioFourccPcm, data, size);
      delivered = size > 0;
      break;
    case kAudioCodecRaw:
      CallAudio(record, kAudioFourccRaw, data, size);
      delivered = size > 0;
      break;
    default:
      break;
  }
  std::lock_guard<std::mutex> guard(state_);
  if (delivered) {
    ++stats_.audioPacketsDelivered;
  } else {
    ++stats_.audioPacketsDropped;
  }
}

}  // namespace sdk
