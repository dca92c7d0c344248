// make-shaky-dvr <clip.m4v> <out.dvr>: the shaky record file of the tests,
// for trying the program by hand (frames from 2009-03-05 07:00:48).
#include <cstdio>
#include <string>

#include "stabilizer/testing/shaky_dvr.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-shaky-dvr <clip.m4v> <out.dvr>\n");
    return 2;
  }
  storage::FileTime start;
  storage::SystemTimeToFileTime(storage::MakeSystemTime(2009, 3, 5, 7, 0, 48), start);
  std::string problem;
  const int frames = stabilizer::testing::WriteShakyDvr(argv[1], argv[2], start, &problem);
  if (frames == 0) {
    std::fprintf(stderr, "make-shaky-dvr: %s\n", problem.c_str());
    return 1;
  }
  std::printf("%d frames written to %s\n", frames, argv[2]);
  return 0;
}
