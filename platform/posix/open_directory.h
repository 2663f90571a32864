#pragma once
// Entries made relative to an open directory on POSIX. Only POSIX code belongs here.

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "posix/fd.h"

namespace platform::detail {

// A name for an entry of a directory: one component, neither "." nor "..".
bool is_entry_name(std::string_view name);

// The error to report for making `name` in `dir`, which failed with `error`: a name taken by a
// link is too_many_symbolic_link_levels whatever the call said (EEXIST, ENOTDIR).
std::error_code refusal(int dir, const char* name, int error);

// Opens the directory `name` of `dir` for reading; a link there is not followed.
Fd open_dir_at(int dir, const char* name);

// The entry names of a directory, "." and ".." left out, in the order the system gives them. The
// listing reads a duplicate of the descriptor, from the start; the failure is the errno.
base::Result<std::vector<std::string>, int> entry_names(int dir);

}  // namespace platform::detail
