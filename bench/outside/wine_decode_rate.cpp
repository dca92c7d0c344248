// Frames per second of the D1 MPEG-4 stream decoded to YUY2 through the
// "decode.dll" stand-in (and so through the codec host), under Wine. Prints
// `fps VALUE`. Built in the Windows build; run by run-outside.sh.
#include <windows.h>

#include <cstdio>

#include "bench/outside/d1_stream.h"
#include "outside/include/decode_dll.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wine_decode_rate stream.m4v [seconds]\n");
    return 2;
  }
  const auto frames = LoadD1Frames(argv[1]);
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
  HMODULE library = LoadLibraryA("decode.dll");
  auto init = reinterpret_cast<DecodeDll_Init_fn>(reinterpret_cast<void*>(GetProcAddress(library, "Init")));
  auto decode = reinterpret_cast<DecodeDll_Decode_fn>(reinterpret_cast<void*>(GetProcAddress(library, "Decode")));
  auto release = reinterpret_cast<DecodeDll_Release_fn>(reinterpret_cast<void*>(GetProcAddress(library, "Release")));
  if (frames.empty() || init == nullptr || decode == nullptr || release == nullptr) {
    std::fprintf(stderr, "no stream or no decode.dll\n");
    return 1;
  }
  std::vector<uint8_t> out(720 * 576 * 2);
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  // One warm-up pass starts the codec host.
  init(1, 720, 576, 0);
  for (const auto& frame : frames) {
    decode(frame.data(), out.data(), int(frame.size()), 0);
  }
  release(0);
  long long decoded = 0;
  QueryPerformanceCounter(&start);
  do {
    init(1, 720, 576, 0);
    for (const auto& frame : frames) {
      if (decode(frame.data(), out.data(), int(frame.size()), 0) == DECODE_DLL_OK) {
        ++decoded;
      }
    }
    release(0);
    QueryPerformanceCounter(&now);
  } while (double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart) < seconds);
  const double elapsed = double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  std::printf("fps %.1f\n", double(decoded) / elapsed);
  return 0;
}
