#pragma once
// The harness's static entry: the process entry hands it the arguments and the case table.

#include <span>
#include <string>
#include <vector>

#include "harness/case.h"

namespace harness {

// Parses the arguments (args[0] is the program's name), lists or runs the cases and returns the
// process exit status: 0 when nothing failed, 101 otherwise (0 after --help and after a listing).
// Fatal errors, and a run that abandoned running cases, end the process from inside.
int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases);

// The same, from main's arguments.
int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases);

}  // namespace harness
