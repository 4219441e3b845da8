// A console reporter that also keeps each case's best bytes/s over its repetitions
// (other work on the machine only ever slows a run down), and the ratio lines.
#include "bench/bench_report.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

class RateKeeper : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      double& best = rates_[run.run_name.function_name];
      best = std::max(best, it->second.value);
    }
  }
  const std::map<std::string, double>& rates() const { return rates_; }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioCheck>& checks) {
  benchmark::Initialize(&argc, argv);
  RateKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  benchmark::Shutdown();
  std::printf("\n");  // the table's last line may end in a colour reset and no newline
  int status = 0;
  for (const RatioCheck& c : checks) {
    auto s = keeper.rates().find(c.subject), b = keeper.rates().find(c.baseline);
    if (s == keeper.rates().end() || b == keeper.rates().end()) {
      std::printf("RATIO %s vs %s: not measured\n", c.subject.c_str(), c.baseline.c_str());
      status = status ? status : 2;
      continue;
    }
    const double ratio = s->second / b->second, mb = s->second / 1e6;
    bool ok = ratio >= c.min_ratio && mb >= c.min_mb_per_s;
    char target[64];
    if (c.min_mb_per_s > 0) {
      std::snprintf(target, sizeof target, ">= %.0f MB/s", c.min_mb_per_s);
    } else {
      std::snprintf(target, sizeof target, ">= %.2fx", c.min_ratio);
    }
    std::printf("FIGURE %-28s %9.2f MB/s  floor %-26s %9.2f MB/s  %6.2fx  target %-13s %s\n",
                c.subject.c_str(), mb, c.baseline.c_str(), b->second / 1e6, ratio, target,
                ok ? "ok" : "MISSED");
    if (!ok && status == 0) status = 1;
  }
  return status;
}
