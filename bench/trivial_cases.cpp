// 10,000 trivial cases through the harness's entry: the per-case cost of the harness itself.
// Arguments go to the harness (e.g. --test-threads 2 -q).
#include <atomic>
#include <cstddef>

#include "harness/case.h"
#include "harness/entry.h"
#include "numbered_cases.h"

namespace {

constexpr std::size_t kCases = 10'000;

std::atomic<unsigned> touched{0};

harness::CaseResult trivial() {
  touched.fetch_add(1, std::memory_order_relaxed);
  return harness::CaseResult::success();
}

}  // namespace

int main(int argc, char** argv) {
  const NumberedCases cases =
      numbered_cases(kCases, &trivial, "bench/trivial_cases.cpp", harness::CaseKind::unit);
  return harness::test_main_static(argc, argv, cases.table);
}
