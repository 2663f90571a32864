#pragma once
// Turning a benchmark's samples into figures, and figures into the one-line summary.

#include <string>

#include "harness/bench.h"
#include "records.h"

namespace harness {

// Median and spread (largest minus smallest) of the samples, their sum, and the throughput.
BenchFigures figures_of(const Bencher& bencher);

// "{median:>14} ns/iter (+/- {deviation})", then " = {n} MB/s" when there is a throughput.
std::string bench_summary(const BenchFigures& figures);

}  // namespace harness
