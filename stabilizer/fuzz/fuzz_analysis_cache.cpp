// Feeds arbitrary bytes to the analysis cache as the log of a source file
// that is opened again: the loader must cut or skip every damaged record and
// smooth only what it accepts, into finite matrices.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "stabilizer/stabilizer_engine.h"

namespace {

struct Rig {
  std::string root;
  std::string sourceA;
  std::string sourceB;
  stabilizer::CStabilizerEngine* engine = nullptr;
  int entryA = -1;

  Rig() {
    root = (std::filesystem::temp_directory_path() / ("stabilizer-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(root + "/Stabilize Data");
    sourceA = root + "/a.dvr";
    sourceB = root + "/b.dvr";
    for (const std::string& p : {sourceA, sourceB}) {
      FILE* f = std::fopen(p.c_str(), "wb");
      std::fputs(p.c_str(), f);
      std::fclose(f);
    }
    engine = new stabilizer::CStabilizerEngine(stabilizer::CacheFolderForProgram(root + "/"));
    engine->OpenAnalysisCache(sourceA);
    entryA = engine->Cache().EntryInUse();
    if (!engine->InitAnalysis(352, 240)) std::abort();
  }
  ~Rig() {
    delete engine;
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (rig.entryA < 0) return 0;
  stabilizer::CStabilizerEngine& engine = *rig.engine;
  engine.OpenAnalysisCache(rig.sourceB);
  {
    FILE* f = std::fopen(engine.Cache().LogPath(rig.entryA).c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  if (engine.OpenAnalysisCache(rig.sourceA) != 1) return 0;
  int loaded = 0;
  while (engine.LoadSlotRecord() == stabilizer::kSlotComplete) ++loaded;
  for (int slot = 0; slot < stabilizer::kSlotCount; ++slot) {
    if (!engine.IsSlotAnalysed(slot)) continue;
    if (!engine.IsSlotSmoothed(slot)) std::abort();
    for (const stabilizer::Correction& c : engine.SlotCorrections(slot)) {
      if (!std::isfinite(c.dx) || !std::isfinite(c.dy) || !std::isfinite(c.angle) || !(c.zoom > 0)) std::abort();
    }
  }
  // A log that loads whole is never cut; a damaged one is cut to what loaded.
  engine.RewindCache();
  int again = 0;
  while (engine.LoadSlotRecord() == stabilizer::kSlotComplete) ++again;
  if (again != loaded) std::abort();
  return 0;
}
