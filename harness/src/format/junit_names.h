#pragma once
// Class and case names of a JUnit entry, derived from a case's kind and name.

#include <string>
#include <string_view>

#include "harness/case.h"

namespace harness {

struct JunitNames {
  std::string class_name;
  std::string case_name;
};

JunitNames junit_names(CaseKind kind, std::string_view name);

}  // namespace harness
