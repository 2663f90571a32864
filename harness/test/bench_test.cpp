// Measuring benchmarks and writing their figures.

#include <gtest/gtest.h>

#include <algorithm>

#include "bench_figures.h"

namespace harness {
namespace {

// The median is right-aligned to 14 characters, and a longer one is written whole. Rounding comes
// before grouping, so 999.999 gains a comma as 1,000.00. A throughput of 0 is left out.
TEST(BenchSummary, GroupsDigitsAlignsTheMedianAndAddsThroughput) {
  struct Row {
    BenchFigures figures;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {{1234.5, 12, 0, 0}, "      1,234.50 ns/iter (+/- 12.00)"},
      {{0.25, 0, 0, 0}, "          0.25 ns/iter (+/- 0.00)"},
      {{999.999, 1234567.891, 0, 0}, "      1,000.00 ns/iter (+/- 1,234,567.89)"},
      {{123456789012.0, 5, 0, 0}, "123,456,789,012.00 ns/iter (+/- 5.00)"},
      {{100, 3, 250, 0}, "        100.00 ns/iter (+/- 3.00) = 250 MB/s"},
  };
  for (const Row& row : rows) EXPECT_EQ(bench_summary(row.figures), row.expected);
}

TEST(Bencher, MeasuresRepeatedBatches) {
  Bencher bencher;
  bencher.bytes = 1000;
  long calls = 0;
  bencher.iter([&] { ++calls; });
  // Fatal on failure, because the iterators dereferenced below need at least one sample.
  ASSERT_GE(bencher.samples().size(), 5u);
  // A call this cheap is timed in batches of many calls, never one at a time.
  EXPECT_GT(calls, 100 * static_cast<long>(bencher.samples().size()));

  const BenchFigures figures = figures_of(bencher);
  const auto [low, high] = std::minmax_element(bencher.samples().begin(), bencher.samples().end());
  // Timings vary between runs, so the median is only held between the extremes.
  EXPECT_GE(figures.median_ns, *low);
  EXPECT_LE(figures.median_ns, *high);
  // The deviation is the full spread from fastest to slowest sample, not a standard deviation.
  EXPECT_DOUBLE_EQ(figures.deviation_ns, *high - *low);
  EXPECT_GT(figures.mb_per_second, 0u);
}

TEST(Bencher, RunsOnceAsAnOrdinaryCase) {
  Bencher bencher;
  bencher.run_once = true;
  int calls = 0;
  bencher.iter([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  // A single run is not timed into a sample.
  EXPECT_TRUE(bencher.samples().empty());
}

TEST(Bencher, WithoutSamplesHasNoFigures) {
  Bencher idle;  // a benchmark that never called iter
  // Set so that the zero throughput below comes from the lack of samples, not of a byte count.
  idle.bytes = 100;
  const BenchFigures none = figures_of(idle);
  EXPECT_EQ(none.median_ns, 0);
  EXPECT_EQ(none.deviation_ns, 0);
  EXPECT_EQ(none.mb_per_second, 0u);
}

}  // namespace
}  // namespace harness
