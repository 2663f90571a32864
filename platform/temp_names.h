#pragma once
// The name of write_file_atomic's temporary file, shared by the POSIX and Windows
// implementations: ".tmp-<process id>-<unique>", so that a file left by a process that ended
// while writing can be told from one still being written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::detail {

// ".tmp-<pid>-": the unique part follows.
std::string atomic_temp_prefix(std::uint32_t pid);

// The process id in a temporary file's name, or nullopt when the name is not one.
std::optional<std::uint32_t> atomic_temp_owner(std::string_view name);

}  // namespace platform::detail
