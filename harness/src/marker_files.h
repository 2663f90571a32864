#pragma once
// The marker files a distributed test runner asks for: a shard status file to touch, and a file
// that exists only while the process runs, so that an early exit can be told apart.

#include <string>

#include "base/result.h"

namespace harness {

// Creates the file when missing; leaves its contents alone. Fails with the reason.
base::Result<void, std::string> touch_file(const std::string& path);

// Removes the file; a file already gone is not an error.
base::Result<void, std::string> remove_file(const std::string& path);

}  // namespace harness
