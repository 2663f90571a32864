#include "harness/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>

#include "bench_figures.h"

namespace harness {
namespace {

using Clock = std::chrono::steady_clock;

// A batch must last this long for the clock's resolution not to matter.
constexpr auto kMinBatch = std::chrono::milliseconds(1);
// Sampling stops after this many batches, or once this much time has passed and a few exist.
constexpr std::size_t kMaxSamples = 50;
constexpr std::size_t kMinSamples = 5;
constexpr auto kBudget = std::chrono::seconds(1);

std::chrono::nanoseconds time_batch(const std::function<void()>& body, std::uint64_t n) {
  const auto start = Clock::now();
  for (std::uint64_t i = 0; i < n; ++i) body();
  return Clock::now() - start;
}

// The whole part with "," between groups of three digits, then exactly two decimals.
std::string grouped(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text = buffer;
  const std::size_t point = text.find('.');
  const std::size_t first_digit = text.front() == '-' ? 1 : 0;
  for (std::size_t at = point; at > first_digit + 3; at -= 3) text.insert(at - 3, ",");
  return text;
}

}  // namespace

void Bencher::iter(const std::function<void()>& body) {
  samples_.clear();
  if (run_once) {
    body();
    return;
  }
  std::uint64_t batch = 1;
  while (time_batch(body, batch) < kMinBatch && batch < (std::uint64_t{1} << 40)) batch *= 2;
  const auto deadline = Clock::now() + kBudget;
  while (samples_.size() < kMaxSamples) {
    const auto elapsed = time_batch(body, batch);
    samples_.push_back(static_cast<double>(elapsed.count()) / static_cast<double>(batch));
    if (samples_.size() >= kMinSamples && Clock::now() >= deadline) break;
  }
}

BenchFigures figures_of(const Bencher& bencher) {
  BenchFigures figures;
  std::vector<double> sorted = bencher.samples();
  if (sorted.empty()) return figures;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t mid = sorted.size() / 2;
  figures.median_ns = sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  figures.deviation_ns = sorted.back() - sorted.front();
  figures.total_ns = std::accumulate(sorted.begin(), sorted.end(), 0.0);
  if (bencher.bytes != 0 && figures.median_ns > 0) {
    // bytes per ns * 1e9 = bytes per second; / 1e6 = MB per second.
    figures.mb_per_second =
        static_cast<std::uint64_t>(static_cast<double>(bencher.bytes) * 1000.0 / figures.median_ns);
  }
  return figures;
}

std::string bench_summary(const BenchFigures& figures) {
  std::string median = grouped(figures.median_ns);
  if (median.size() < 14) median.insert(0, 14 - median.size(), ' ');
  std::string text = median + " ns/iter (+/- " + grouped(figures.deviation_ns) + ")";
  if (figures.mb_per_second != 0) {
    text += " = " + std::to_string(figures.mb_per_second) + " MB/s";
  }
  return text;
}

}  // namespace harness
