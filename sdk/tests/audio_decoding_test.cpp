// Audio decoding: G.721 against libavcodec's G.726 decoder on a stream its
// encoder made, G.711 (the SDK's tandem tables and "Harvon.dll") against
// ffmpeg's decode of every code, IMA ADPCM against the storage library's
// decoder, and every codec through a session's audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fixtures/ima_adpcm_encoder.h"
#include "base/testing/file_bytes.h"
#include "outside/include/harvon.h"
#include "sdk/audio_stream_decoder.h"
#include "sdk/g721_decoder.h"
#include "sdk/testing/session_rig.h"
#include "storage/ima_adpcm_decoder.h"

namespace sdk {
namespace {

// A file of ffmpeg's reference data.
std::vector<uint8_t> ReferenceBytes(const std::string& name) {
  // SDK_AUDIO_REFERENCES is a macro that the build has to define as the folder's path in a string
  // literal.
  return base::testing::ReadFileBytes(std::string(SDK_AUDIO_REFERENCES) + "/" + name);
}

// Reads little-endian pairs whatever the machine's byte order. The division drops an odd last
// byte: 5 bytes give 2 samples.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(base::LoadLe16(&bytes[2 * i]));
  return samples;
}

// Signal-to-noise ratio in decibels over the length both have in common, so callers check the
// lengths themselves. Equal input would divide by zero and gets 200 instead. Noise energy of a
// hundredth of the signal's gives 20 dB.
double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& other) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < reference.size() && i < other.size(); ++i) {
    signal += double(reference[i]) * reference[i];
    noise += (double(reference[i]) - other[i]) * (double(reference[i]) - other[i]);
  }
  return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

// Codes low nibble first; samples beyond 16 bits saturate, as the SDK's
// decoder stores them.
std::vector<int16_t> DecodeG721(const std::vector<uint8_t>& codes, G721ScaleMix mix) {
  // One state serves the whole stream, because each code adapts the predictor and the scale used
  // for the next. The byte 0xA3 gives code 3 and then code 10, so the output has two samples for
  // each input byte.
  G721State state;
  std::vector<int16_t> out;
  for (uint8_t byte : codes) {
    for (int code : {byte & 0x0F, byte >> 4}) {
      const int sample = G721Decode(code, G721Output::kLinear, state, mix);
      out.push_back(int16_t(std::min(32767, std::max(-32768, sample))));
    }
  }
  return out;
}

TEST(G721Test, SampleForSampleWithLibavcodec) {
  const std::vector<uint8_t> stream = ReferenceBytes("speech.g726");
  const std::vector<int16_t> reference = Samples(ReferenceBytes("speech_g726.s16"));
  // Two 4-bit codes a byte: 12,000 bytes must match 24,000 samples. Checking the sizes first keeps
  // a missing or cut reference file from looking like a decoder fault.
  ASSERT_EQ(stream.size(), 12000u);
  ASSERT_EQ(reference.size(), 24000u);
  // Every table, predictor, adaptation and reconstruction step agrees with
  // libavcodec's decoder once the scale factor is mixed its way.
  EXPECT_EQ(DecodeG721(stream, G721ScaleMix::kKeepSlowFraction), reference);
  // The reference rounding the SDK decodes with stays close to it.
  CAudioStreamDecoder decoder;
  ASSERT_TRUE(decoder.Init(CAudioStreamDecoder::kKindG721, 8000));
  std::vector<int16_t> ours(24000);
  size_t length = 0;
  ASSERT_TRUE(decoder.Decode(stream.data(), stream.size(), ours.data(), ours.size() * 2, length));
  EXPECT_EQ(length, 48000u);
  // The session's decoder has to equal the bare decoding loop exactly when both use the same
  // rounding; only the comparison with libavcodec's output is approximate.
  EXPECT_EQ(ours, DecodeG721(stream, G721ScaleMix::kItu));
  // At 18 dB the noise energy is about 1/63 of the signal's, which leaves room for the different
  // rounding but not for a wrong table or predictor.
  EXPECT_GT(SnrDb(reference, ours), 18.0);
}

TEST(G721Test, LengthsAndRefusals) {
  CAudioStreamDecoder decoder;
  std::vector<uint8_t> data(80, 0x5A);
  std::vector<int16_t> samples(200);
  size_t length = 1;
  EXPECT_FALSE(decoder.Decode(data.data(), data.size(), samples.data(), 400, length)) << "not open";
  ASSERT_TRUE(decoder.Init(1, 8000));
  EXPECT_FALSE(decoder.Init(2, 8000));
  EXPECT_FALSE(decoder.Decode(data.data(), 0, samples.data(), 400, length));
  // One byte short of the 320 needed: 80 bytes hold 160 codes, and each becomes a 2-byte sample.
  EXPECT_FALSE(decoder.Decode(data.data(), data.size(), samples.data(), 319, length)) << "no room";
  ASSERT_TRUE(decoder.Decode(data.data(), data.size(), samples.data(), 400, length));
  EXPECT_EQ(length, 320u) << "80 bytes: 160 samples";
  decoder.Close();
  EXPECT_FALSE(decoder.IsOpen());
}

TEST(G721Test, TandemOutputsLieNextToTheLinearSample) {
  const std::vector<uint8_t> stream = ReferenceBytes("speech.g726");
  // Each output form has its own state, since decoding a code advances the state; a shared one
  // would move three times for each code.
  G721State linear, ulaw, alaw;
  for (size_t i = 0; i < 4000; ++i) {
    // Even positions take the low nibble and odd ones the high nibble, the order DecodeG721 uses:
    // i = 5 reads the high half of byte 2.
    const int code = (i & 1) ? stream[i / 2] >> 4 : stream[i / 2] & 0x0F;
    const int sample = G721Decode(code, G721Output::kLinear, linear);
    const int u = ULawToLinear(uint8_t(G721Decode(code, G721Output::kULaw, ulaw)));
    const int a = ALawToLinear(uint8_t(G721Decode(code, G721Output::kALaw, alaw)));
    // Within a companded step or two of the sample.
    const int step = 64 + std::abs(sample) / 4;
    // The allowance grows with the sample because companded steps do. A sample of 1,000 may be off
    // by 64 + 250 = 314, while the fixed 64 covers samples near zero.
    ASSERT_LE(std::abs(u - sample), step) << i;
    ASSERT_LE(std::abs(a - sample), step) << i;
  }
}

TEST(G711Test, EveryCodeAsFfmpegDecodesIt) {
  const std::vector<uint8_t> codes = ReferenceBytes("codes.u8");
  const std::vector<int16_t> ulaw = Samples(ReferenceBytes("codes_ulaw.s16"));
  const std::vector<int16_t> alaw = Samples(ReferenceBytes("codes_alaw.s16"));
  ASSERT_EQ(codes.size(), 256u);
  ASSERT_EQ(ulaw.size(), 256u);
  ASSERT_EQ(alaw.size(), 256u);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(ULawToLinear(uint8_t(c)), ulaw[size_t(c)]) << c;
    ASSERT_EQ(ALawToLinear(uint8_t(c)), alaw[size_t(c)]) << c;
  }
  // "Harvon.dll": codec 3 is u-law, codec 4 A-law.
  std::vector<short> samples(256);
  // In bytes, not samples: the room on the way in and the bytes written on the way out, hence 512
  // for 256 samples. It is set again before later calls because a call may change it.
  int length = 512;
  // This check needs the library to be uninitialised, so a test that calls Init_audio has to
  // release it again.
  EXPECT_EQ(Decode_audio(3, codes.data(), 256, samples.data(), &length), HARVON_ERR_NOT_READY);
  ASSERT_EQ(Init_audio(), HARVON_OK);
  ASSERT_EQ(Decode_audio(3, codes.data(), 256, samples.data(), &length), HARVON_OK);
  EXPECT_EQ(length, 512);
  EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.end()), ulaw);
  length = 512;
  ASSERT_EQ(Decode_audio(4, codes.data(), 256, samples.data(), &length), HARVON_OK);
  EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.end()), alaw);
  // One byte less than the 256 samples need.
  length = 511;
  EXPECT_EQ(Decode_audio(4, codes.data(), 256, samples.data(), &length), HARVON_ERR_ROOM);
  EXPECT_EQ(Decode_audio(5, codes.data(), 256, samples.data(), &length), HARVON_ERR_CODEC);
  EXPECT_EQ(Release_audio(), HARVON_OK);
}

// Makes one packet of a 523 Hz tone from 16 blocks of 505 samples, 8,080 in all, beginning at
// sample number first. Each block starts where the one before ended, and one encoder serves all of
// them, so the tone has no breaks inside the packet.
std::vector<uint8_t> ImaPacket(int64_t first) {
  fixtures::ImaAdpcmEncoder encoder;
  std::vector<uint8_t> packet;
  for (int b = 0; b < 16; ++b) {
    const std::vector<int16_t> tone = fixtures::Tone(523.0, 9000, first + b * 505, 505);
    uint8_t block[fixtures::kAdpcmBlockBytes];
    encoder.EncodeBlock(tone.data(), block);
    packet.insert(packet.end(), block, block + sizeof block);
  }
  // Brings the packet to the fixed size the storage decoder works with; bytes added behind the
  // last block are zeros.
  packet.resize(storage::kImaPacketBytes);
  return packet;
}

// Copies in the machine's own byte order, unlike Samples, which reads little-endian.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Keeps the "Harvon.dll" library initialised around each test and offers a one-shot run: Stream
// plays a list of packets through a fresh rig, waits for the callbacks, stops the audio and
// returns what arrived.
class AudioSessionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Init_audio(), HARVON_OK); }
  void TearDown() override { Release_audio(); }

  // Streams the packets once through a session and returns what its audio
  // callback received.
  std::vector<testing::DeliveredAudio> Stream(const std::vector<testing::FakeAudioPacket>& packets,
                                              size_t expectedCallbacks) {
    testing::FakeRecorderOptions options;
    options.audio = packets;
    // Ends the stream after one pass over the list. Without a limit the recorder goes on sending,
    // which SecondStartReplacesTheRunningAudio relies on with its single packet.
    options.maxAudioPackets = int(packets.size());
    testing::SessionRig rig(options);
    std::string error;
    EXPECT_TRUE(rig.Start(error)) << error;
    EXPECT_TRUE(rig.ConnectAndLogin(true));
    EXPECT_EQ(rig.Session().StartAudio(1, 0), SDR_OK) << rig.Session().LastError();
    // The wait ends at the expected number or more, so callers still have to check the exact
    // number in the returned list.
    EXPECT_TRUE(rig.Collected().WaitFor(
        [&](const testing::Collector& c) { return c.Audio().size() >= expectedCallbacks; }, 5000));
    rig.Session().StopAudio();
    const auto commands = rig.Recorder().Commands();
    // The request carries the channel and then a code for the audio type: type 0 goes out as 1,
    // and the test of the second start shows types 1 and 2 going out as 4 and 8.
    EXPECT_EQ(commands.back(), "GET_AUDIO 1 1 admin MTIzNA ");
    stats_ = rig.Session().Stats();
    return rig.Collected().Audio();
  }

  // Counters of the last Stream run, kept because the rig and its session are gone when Stream
  // returns.
  SessionStats stats_;
};

TEST_F(AudioSessionTest, EveryCodecThroughTheSession) {
  const std::vector<uint8_t> speech = ReferenceBytes("speech.g726");
  const std::vector<uint8_t> codes = ReferenceBytes("codes.u8");
  ASSERT_EQ(speech.size(), 12000u);
  const std::vector<uint8_t> ima = ImaPacket(0);
  std::vector<uint8_t> pcm(320);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 3);
  // Eight packets for seven callbacks. The unknown codec stands in the middle, so the packets
  // behind it show that the audio thread goes on after dropping one. The G.721 parts decode to
  // 16,000 and 32,000 bytes, each small enough for a single record.
  const std::vector<testing::FakeAudioPacket> packets = {
      {kAudioCodecG721, std::vector<uint8_t>(speech.begin(), speech.begin() + 4000)},
      {kAudioCodecG721, std::vector<uint8_t>(speech.begin() + 4000, speech.end())},
      {kAudioCodecImaAdpcm, ima},
      {kAudioCodecOutside3, codes},
      {kAudioCodecOutside4, codes},
      {77, pcm},  // unknown codec: nothing delivered
      {kAudioCodecPcm16, pcm},
      {kAudioCodecRaw, std::vector<uint8_t>(pcm.begin(), pcm.begin() + 101)},
  };
  const auto audio = Stream(packets, 7);
  ASSERT_EQ(audio.size(), 7u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(audio[i].fourcc, kAudioFourccPcm) << i;
  // G.721 state carries over from one packet to the next.
  std::vector<uint8_t> g721 = audio[0].data;
  g721.insert(g721.end(), audio[1].data.begin(), audio[1].data.end());
  EXPECT_EQ(g721, Bytes(DecodeG721(speech, G721ScaleMix::kItu)));
  // The packet was encoded from 8,080 samples, but both decoders are expected to give 8,000 of
  // them, so this is the exact room needed.
  std::vector<int16_t> direct(8000);
  size_t length = 0;
  storage::CImaAdpcmDecoder ima16;
  ASSERT_TRUE(ima16.DecodeBlocks(ima.data(), ima.size(), direct.data(), direct.size() * 2, length, 1));
  EXPECT_EQ(audio[2].data, Bytes(direct)) << "8,000 samples, as the storage decoder gives them";
  EXPECT_EQ(audio[3].data, ReferenceBytes("codes_ulaw.s16"));
  EXPECT_EQ(audio[4].data, ReferenceBytes("codes_alaw.s16"));
  EXPECT_EQ(audio[5].data, pcm);
  EXPECT_EQ(audio[6].fourcc, kAudioFourccRaw);
  // The odd length shows that raw data is passed on without rounding to whole samples.
  EXPECT_EQ(audio[6].data.size(), 101u);
  // The one dropped packet is that of codec 77.
  EXPECT_EQ(stats_.audioPacketsDropped, 1);
}

TEST_F(AudioSessionTest, LongPacketsAreSplitIntoWholeRecords) {
  // The longest G.721 packet: 63,968 data bytes decode to 255,872 bytes,
  // four times what one record holds.
  std::vector<uint8_t> longest(kMaxAudioPacket - kAudioHeaderSize);
  // The product alone repeats every 256 bytes. The shifted term varies it over the packet, so a
  // record that is lost, repeated or out of order shows in the comparison.
  for (size_t i = 0; i < longest.size(); ++i) longest[i] = uint8_t((i * 37) ^ (i >> 7));
  std::vector<uint8_t> twoSeconds = ImaPacket(0);
  // Sample 8,080 is where the first packet's tone ends, so the second carries it on.
  const std::vector<uint8_t> second = ImaPacket(8080);
  twoSeconds.insert(twoSeconds.end(), second.begin(), second.end());
  const auto audio = Stream({{kAudioCodecG721, longest}, {kAudioCodecImaAdpcm, twoSeconds}}, 6);
  ASSERT_EQ(audio.size(), 6u);
  // 255,872 = 3 * 64,000 + 63,872. The two IMA packets decode to 32,000 bytes, which would fit one
  // record, yet each is expected in a callback of its own.
  const size_t sizes[] = {64000, 64000, 64000, 63872, 16000, 16000};
  std::vector<uint8_t> g721;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(audio[i].data.size(), sizes[i]) << i;
    if (i < 4) g721.insert(g721.end(), audio[i].data.begin(), audio[i].data.end());
  }
  EXPECT_EQ(g721, Bytes(DecodeG721(longest, G721ScaleMix::kItu)));
}

TEST_F(AudioSessionTest, SecondStartReplacesTheRunningAudio) {
  testing::FakeRecorderOptions options = testing::Cameras(4);
  options.audio = {{kAudioCodecPcm16, std::vector<uint8_t>(160, 1)}};
  options.audioIntervalMs = 5;
  testing::SessionRig rig(options);
  std::string error;
  ASSERT_TRUE(rig.Start(error)) << error;
  ASSERT_TRUE(rig.ConnectAndLogin(true));
  EXPECT_EQ(rig.Session().StartAudio(0, 3), SDR_OK);
  EXPECT_FALSE(rig.Session().AudioThreadRunning()) << "type 3 starts nothing";
  // The rig has four cameras, so channel 9 does not exist.
  EXPECT_EQ(rig.Session().StartAudio(9, 0), SDR_NO_CAMERA);
  ASSERT_EQ(rig.Session().StartAudio(0, 1), SDR_OK);
  ASSERT_TRUE(rig.Collected().WaitFor([](const testing::Collector& c) { return c.Audio().size() >= 3; }, 3000));
  ASSERT_EQ(rig.Session().StartAudio(2, 2), SDR_OK);
  // Counted once the second start has returned, so three more callbacks show that audio still
  // arrives after the change.
  const size_t before = rig.Collected().Audio().size();
  ASSERT_TRUE(
      rig.Collected().WaitFor([&](const testing::Collector& c) { return c.Audio().size() >= before + 3; }, 3000));
  EXPECT_TRUE(rig.Session().AudioThreadRunning());
  rig.Session().StopAudio();
  // Comparing the whole list also proves that the two starts which gave no audio, type 3 and
  // channel 9, sent no request to the recorder.
  std::vector<std::string> requests;
  for (const std::string& command : rig.Recorder().Commands())
    if (command.rfind("GET_AUDIO", 0) == 0) requests.push_back(command);
  EXPECT_EQ(requests, (std::vector<std::string>{"GET_AUDIO 0 4 admin MTIzNA ", "GET_AUDIO 2 8 admin MTIzNA "}));
  // Polled with a limit because the recorder may notice a closed connection a little later than
  // the session closes it.
  ASSERT_TRUE(rig.Recorder().WaitUntil([&] { return rig.Recorder().OpenConnections() == 0; }, 2000))
      << "the first audio connection was closed";
}

}  // namespace
}  // namespace sdk
