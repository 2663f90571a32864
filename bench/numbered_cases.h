#pragma once
// The benchmarks' large tables: `count` cases that all run one function, named case_00000,
// case_00001, ... so that table order is name order.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "harness/case.h"

struct NumberedCases {
  std::vector<std::string> names;  // the table's names point into these
  std::vector<harness::CaseDescriptor> table;
};

inline NumberedCases numbered_cases(std::size_t count, harness::TestFn run,
                                    std::string_view source_path, harness::CaseKind kind) {
  NumberedCases cases;
  cases.names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string digits = std::to_string(i);
    cases.names.push_back("case_" + std::string(5 - digits.size(), '0') + digits);
  }
  cases.table.reserve(count);
  for (const std::string& name : cases.names) {
    harness::CaseDescriptor row;
    row.name = name;
    row.source_path = source_path;
    row.kind = kind;
    row.run.test = run;
    cases.table.push_back(row);
  }
  return cases;
}
