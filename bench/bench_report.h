// Runs the registered Google Benchmark cases and prints, after the usual table, one
// line per figure of interest: the subject's rate beside its baseline's rate from the
// same run (each the best of its repetitions), the ratio, and the target it must meet.
#pragma once
#include <string>
#include <vector>

struct RatioCheck {
  std::string subject;      // benchmark name whose bytes/s is measured
  std::string baseline;     // benchmark name it is compared with
  double min_ratio;         // subject / baseline must be at least this (0: no ratio target)
  double min_mb_per_s = 0;  // and the subject's own rate at least this (0: none)
};

/// Returns 0 when every ratio meets its target, 1 otherwise (2 when a case is missing).
int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioCheck>& checks);
