// The suite's cases run ROUNDS times over in one run: bench/CMakeLists.txt compiles
// tests/golden_live.cpp with its call of the harness's entry renamed to test_main_repeated, which
// hands the harness the suite's table ROUNDS times, each copy's names ending in its round. It
// shows how the fixed cost of a run spreads over more cases.
// Usage: bench_suite_repeated ROUNDS [harness arguments...]
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "harness/case.h"
#include "harness/entry.h"

namespace harness {

int test_main_repeated(int argc, char** argv, std::span<const CaseDescriptor> cases,
                       const RunHooks& hooks) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 0;
  if (rounds <= 0) return 2;
  // The names must outlive the table.
  std::vector<std::string> names;
  names.reserve(cases.size() * static_cast<std::size_t>(rounds));
  std::vector<CaseDescriptor> table;
  table.reserve(names.capacity());
  for (int round = 0; round < rounds; ++round) {
    for (const CaseDescriptor& desc : cases) {
      names.push_back(std::string(desc.name) + "_" + std::to_string(round));
      table.push_back(desc);
      table.back().name = names.back();
    }
  }
  // The harness's arguments: ROUNDS left out.
  std::vector<char*> args{argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return test_main_static(argc - 1, args.data(), table, hooks);
}

}  // namespace harness
