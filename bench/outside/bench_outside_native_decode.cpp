// Yardstick of the stand-in decode benchmark: libavcodec decoding the D1
// MPEG-4 stream natively to YUY2 (decode plus conversion, the same work the
// codec host does). Run by run-outside.sh, which compares it with the decode
// through "decode.dll" under Wine. The stream path comes from D1_STREAM.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "d1_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

static void NativeD1Decode(benchmark::State &state)
{
    const char *path = std::getenv("D1_STREAM");
    const auto frames = LoadD1Frames(path != nullptr ? path : "");
    if (frames.empty()) {
        state.SkipWithError("set D1_STREAM to a D1 MPEG-4 elementary stream");
        return;
    }
    std::vector<uint8_t> yuy2(720 * 576 * 2);
    int64_t decoded = 0;
    SwsContext *sws = nullptr;
    for (auto _ : state) {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
        AVCodecContext *context = avcodec_alloc_context3(codec);
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        for (const auto &data : frames) {
            std::vector<uint8_t> padded(data);
            padded.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            packet->data = padded.data();
            packet->size = int(data.size());
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_YUYV422, SWS_BICUBIC, nullptr,
                                           nullptr, nullptr);
                uint8_t *dst[4] = {yuy2.data()};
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

BENCHMARK_MAIN();
