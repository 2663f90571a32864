#pragma once
// The name of write_file_atomic's temporary file, shared by the POSIX and Windows
// implementations: ".tmp-<process id>-<unique>", so that a file left by a process that ended
// while writing can be told from one still being written, and the sweep of such files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"

namespace platform::detail {

// ".tmp-<pid>-": the unique part follows.
std::string atomic_temp_prefix(std::uint32_t pid);

// The process id in a temporary file's name, or nullopt when the name is not one.
std::optional<std::uint32_t> atomic_temp_owner(std::string_view name);

// Whether a process of that id exists (one that may not be signalled exists too). Per OS.
bool process_running(std::uint32_t pid);

// Removes `path` when it is a regular file (never a directory or a link); false when it is not
// one or is gone already. Per OS.
base::Result<bool, std::error_code> remove_regular_file(const std::string& path);

}  // namespace platform::detail
