#pragma once
// Class and case names of a JUnit entry, derived from a case's kind and name (defined with the
// JUnit report, in junit.cpp).

#include <string>
#include <string_view>

#include "harness/case.h"

namespace harness {

struct JunitNames {
  std::string class_name;
  std::string case_name;
};

// `root_class` is the class of a unit case named without a module path: the root of the package,
// named after the executable (executable_name).
JunitNames junit_names(CaseKind kind, std::string_view name, std::string_view root_class);

// The file name of the program the client was started as, without directories or ".exe".
std::string executable_name(std::string_view program);

}  // namespace harness
