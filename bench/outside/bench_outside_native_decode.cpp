// Yardstick of the stand-in decode benchmark: libavcodec decoding the D1
// MPEG-4 stream natively to YUY2 (decode plus the same conversion the codec
// host does). Run by run-outside.sh, which compares it with the decode
// through "decode.dll" under Wine. The stream path comes from D1_STREAM.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "bench/outside/d1_stream.h"
#include "outside/protocol/host_protocol.h"
#include "outside/codec-host/host_server.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

// Each iteration opens a new decoder, feeds it the whole stream and converts every picture that
// comes out, so decoder setup is part of the measured time. The loopback benchmark further down
// instead keeps one decoder session open across all iterations.
static void NativeD1Decode(benchmark::State& state) {
  const char* path = std::getenv("D1_STREAM");
  // An unset variable becomes an empty path, since a std::string cannot be built from a null
  // pointer.
  const auto frames = LoadD1Frames(path != nullptr ? path : "");
  if (frames.empty()) {
    state.SkipWithError("set D1_STREAM to a D1 MPEG-4 elementary stream");
    return;
  }
  // Room for one 720 x 576 picture at two bytes per pixel, 829440 bytes; the stream's pictures
  // must not be larger.
  std::vector<uint8_t> yuy2(720 * 576 * 2);
  int64_t decoded = 0;
  SwsContext* sws = nullptr;
  for (auto _ : state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Low delay and the single thread must be set before avcodec_open2. One thread also avoids the
    // extra frames of delay that frame threading brings.
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (const auto& data : frames) {
      // libavcodec may read past the end of the data, so the copy gets zeroed padding that
      // packet->size leaves out. The packet only borrows this memory.
      std::vector<uint8_t> padded(data);
      padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
      packet->data = padded.data();
      packet->size = int(data.size());
      avcodec_send_packet(context, packet);
      // One packet need not give exactly one picture, so this takes pictures until the decoder
      // wants more input.
      while (avcodec_receive_frame(context, frame) == 0) {
        // The context is reused while size and format stay the same, also across iterations, and
        // is freed once after the loop. Source and target sizes are equal, so only the pixel
        // format changes.
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                   frame->height, AV_PIX_FMT_YUYV422, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* dst[4] = {yuy2.data()};
        int strides[4] = {frame->width * 2};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, strides);
        ++decoded;
      }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  sws_freeContext(sws);
  state.counters["fps"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
}
BENCHMARK(NativeD1Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The codec host's own path natively: one connection, one frame per request,
// the picture sent back over loopback TCP. Tells the bridge's cost apart from
// Wine's.
static void HostLoopbackD1Decode(benchmark::State& state) {
  using namespace outside;
  const char* path = std::getenv("D1_STREAM");
  const auto frames = LoadD1Frames(path != nullptr ? path : "");
  if (frames.empty()) {
    state.SkipWithError("set D1_STREAM to a D1 MPEG-4 elementary stream");
    return;
  }
  HostServer server(HostOptions{});
  // Listening before the thread starts means the port is known and the connection can queue even
  // if Run has not begun.
  server.Listen();
  std::thread thread([&server] { server.Run(); });
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.Port());
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Without this, small writes could wait for earlier ones to be acknowledged, and that delay
  // would count as bridge cost.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Strictly one request, then one answer: the fixed-size heading gives the payload length, and
  // MSG_WAITALL joins an answer that arrives in pieces.
  auto call = [fd](MessageType type, const std::vector<uint8_t>& payload, std::vector<uint8_t>& answer) {
    const std::vector<uint8_t> message = MakeMessage(type, payload);
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    uint8_t heading_bytes[kHeadingSize];
    recv(fd, heading_bytes, kHeadingSize, MSG_WAITALL);
    Heading heading{};
    ParseHeading(heading_bytes, heading);
    answer.resize(heading.length);
    recv(fd, answer.data(), answer.size(), MSG_WAITALL);
  };
  OpenRequest open;
  open.kind = CoderKind::Mpeg4Decoder;
  open.width = 720;
  open.height = 576;
  std::vector<uint8_t> answer;
  // Opening happens before the timed loop, so its cost is not in the rate.
  call(MessageType::Open, EncodeOpen(open), answer);
  int64_t decoded = 0;
  for (auto _ : state) {
    for (const auto& frame : frames) {
      call(MessageType::Frame, EncodeFrame(FrameRequest{0, frame}), answer);
      ++decoded;
    }
  }
  // The client end closes first, then the server is told to stop. The join must come before server
  // goes out of scope, because the thread uses it by reference.
  close(fd);
  server.Stop();
  thread.join();
  state.counters["fps"] = benchmark::Counter(double(decoded), benchmark::Counter::kIsRate);
}
// Wall time matters here because the decoding runs on the server's thread, which the benchmark
// thread's CPU time would miss.
BENCHMARK(HostLoopbackD1Decode)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
