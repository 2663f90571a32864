#pragma once
// The harness's static entry: the process entry hands it the arguments and the case table.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "harness/case.h"

namespace harness {

// What a program adds to the harness's run.
struct RunHooks {
  // Called after the report of a run in which every case of the table ran and passed: nothing
  // filtered out, skipped, ignored or left to another shard, and not a listing. It says itself
  // what it found; returning false fails the run (status 101).
  std::function<bool()> after_whole_run{};
};

// Parses the arguments (args[0] is the program's name), lists or runs the cases and returns the
// process exit status: 0 when nothing failed, 101 otherwise (0 after --help and after a listing).
// Fatal errors, and a run that abandoned running cases, end the process from inside.
int test_main_static(const std::vector<std::string>& args, std::span<const CaseDescriptor> cases);

// The same, from main's arguments.
int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases);

// The same, with the program's hooks.
int test_main_static(int argc, char** argv, std::span<const CaseDescriptor> cases,
                     const RunHooks& hooks);

}  // namespace harness
