// A console reporter that also keeps each benchmark's median wall time, so
// that a program can print the ratio of two benchmarks run in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.aggregate_name == "median") seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  // Median real time by benchmark name, in the benchmark's time unit.
  std::map<std::string, double> seconds;
};

}  // namespace bench
