#pragma once
// Reading one directory for list_tree, which walks the tree the same way on every system; the
// reading itself is in posix/list_directory.cpp and windows/list_directory.cpp.

#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace platform::detail {

// The entries of the directory `rel` below `root` ("" for the root itself), sorted by name, each
// with its kind as seen without following a link, and its path `rel/<name>` ("<name>" at the
// root).
base::Result<std::vector<TreeEntry>, std::error_code> list_directory(const std::string& root,
                                                                     const std::string& rel);

}  // namespace platform::detail
