// A console reporter that also keeps each case's bytes/s, and the ratio lines.
#include "bench/bench_report.h"

#include <benchmark/benchmark.h>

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
      if (it != run.counters.end()) rates_[run.run_name.function_name] = it->second.value;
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
  int status = 0;
  for (const RatioCheck& c : checks) {
    auto s = keeper.rates().find(c.subject), b = keeper.rates().find(c.baseline);
    if (s == keeper.rates().end() || b == keeper.rates().end()) {
      std::printf("RATIO %s vs %s: not measured\n", c.subject.c_str(), c.baseline.c_str());
      status = status ? status : 2;
      continue;
    }
    double ratio = s->second / b->second;
    bool ok = ratio >= c.min_ratio;
    std::printf("RATIO %-28s %9.2f MB/s  vs %-28s %9.2f MB/s  = %6.2fx  (target >= %.2fx) %s\n",
                c.subject.c_str(), s->second / 1e6, c.baseline.c_str(), b->second / 1e6, ratio,
                c.min_ratio, ok ? "ok" : "MISSED");
    if (!ok && status == 0) status = 1;
  }
  return status;
}
