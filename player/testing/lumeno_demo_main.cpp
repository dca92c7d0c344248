// lumeno-demo: shows a running Lumeno at work for the run script. It opens
// the recorder disk the registry lists under a name, picks the first event
// and presses play; with --close it asks the player to close and waits.
//   lumeno-demo "<disk name in the registry's disk list>"
//   lumeno-demo --close
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "player/testing/lumeno_driver.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumeno-demo <disk name> | --close\n");
    return 2;
  }
  player::LumenoDriver lumeno;
  if (!lumeno.Attach(120000)) {
    std::fprintf(stderr, "lumeno-demo: no player window\n");
    return 1;
  }
  if (std::strcmp(argv[1], "--close") == 0) {
    DWORD code = 1;
    if (!lumeno.Close(&code)) {
      std::fprintf(stderr, "lumeno-demo: the player did not close\n");
      return 1;
    }
    return static_cast<int>(code);
  }
  const std::string failed = lumeno.OpenRecorderDisk(argv[1]);
  if (!failed.empty()) {
    std::fprintf(stderr, "lumeno-demo: %s\n", failed.c_str());
    return 1;
  }
  lumeno.PressAndWait("play");
  std::printf("lumeno-demo: playing the first event of %s\n", argv[1]);
  return 0;
}
