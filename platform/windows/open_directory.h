#pragma once
// Windows only: entries made below a directory held open, and the entries a directory lists.

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "windows/handle.h"

namespace platform::detail {

// A name for an entry of a directory: one component, neither "." nor "..", no stream (":").
bool is_entry_name(std::string_view name);

// The path of the entry `name` of the directory whose "\\?\" path is `dir`.
base::Result<std::wstring, std::error_code> entry_path(const std::string& dir,
                                                       std::string_view name);

// Opens the directory at `path` and holds it: without FILE_SHARE_DELETE it can be neither renamed
// nor removed while held, so paths below it keep naming what is inside it. Unless `follow`, a
// reparse point there (a symbolic link, a junction) is refused.
base::Result<win::UniqueHandle, std::error_code> hold_dir(const std::wstring& path, bool follow);

// The error to report for making the entry at `path`, which failed with `error`: a name taken by
// a reparse point is too_many_symbolic_link_levels whatever the call said.
std::error_code refusal(const std::wstring& path, DWORD error);

}  // namespace platform::detail

namespace platform::win {

// An entry of a directory as the system lists it.
struct FoundEntry {
  std::wstring name;
  DWORD attributes;
};

// The entries of the directory at the wide path `dir`, "." and ".." left out, in the order the
// system gives them.
base::Result<std::vector<FoundEntry>, std::error_code> find_entries(const std::wstring& dir);

}  // namespace platform::win
