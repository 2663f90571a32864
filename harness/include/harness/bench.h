#pragma once
// The handle a benchmark case receives: it times repeated runs of the measured code.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace harness {

class Bencher {
 public:
  // Runs the body repeatedly in timed batches; the harness turns the samples into a median and a
  // spread in ns/iter.
  void iter(const std::function<void()>& body);
  // Bytes processed per iteration, for a throughput figure; 0 means none.
  std::uint64_t bytes = 0;
  // Set by the harness when the benchmark runs as an ordinary case: iter runs the body once.
  bool run_once = false;

  // Nanoseconds per iteration, one entry per sample batch.
  const std::vector<double>& samples() const { return samples_; }

 private:
  std::vector<double> samples_;
};

}  // namespace harness
