// 10,000 trivial cases through the harness's entry: the per-case cost of the harness itself.
// Arguments go to the harness (e.g. --test-threads 2 -q).
#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "harness/case.h"
#include "harness/entry.h"

namespace {

constexpr std::size_t kCases = 10'000;

std::atomic<unsigned> touched{0};

harness::CaseResult trivial() {
  touched.fetch_add(1, std::memory_order_relaxed);
  return harness::CaseResult::success();
}

}  // namespace

int main(int argc, char** argv) {
  // Names must outlive the table; zero-padded so table order is name order.
  std::vector<std::string> names;
  names.reserve(kCases);
  for (std::size_t i = 0; i < kCases; ++i) {
    std::string digits = std::to_string(i);
    names.push_back("case_" + std::string(5 - digits.size(), '0') + digits);
  }
  std::vector<harness::CaseDescriptor> table;
  table.reserve(kCases);
  for (const std::string& name : names) {
    harness::CaseDescriptor row;
    row.name = name;
    row.source_path = "bench/trivial_cases.cpp";
    row.kind = harness::CaseKind::unit;
    row.run.test = &trivial;
    table.push_back(row);
  }
  return harness::test_main_static(argc, argv, table);
}
