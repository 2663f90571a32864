#pragma once
// A failure after which the process cannot go on: malformed environment settings, a clock before
// 1970, a thread that cannot be created. The static entry reports it and ends with status 101.

#include <stdexcept>
#include <string>

namespace harness {

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace harness
