// Windows only: reading one directory for list_tree. platform/posix/ mirrors it. Reparse points
// (symbolic links, junctions) are listed as links.

#include "list_directory.h"

#include <windows.h>

#include <algorithm>

#include "windows/error.h"
#include "windows/open_directory.h"
#include "windows/paths.h"
#include "windows/wide.h"

namespace platform::detail {
namespace {

TreeEntry::Kind kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TreeEntry::Kind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TreeEntry::Kind::directory;
  return TreeEntry::Kind::file;
}

}  // namespace

base::Result<std::vector<TreeEntry>, std::error_code> list_directory(const std::string& root,
                                                                     const std::string& rel) {
  auto dir = win::os_path(rel.empty() ? root : root + "/" + rel);
  if (!dir) return base::fail(dir.error());
  std::replace(dir->begin(), dir->end(), L'/', L'\\');
  const auto found = win::find_entries(*dir);
  if (!found) return base::fail(found.error());
  std::vector<TreeEntry> entries;
  entries.reserve(found->size());
  for (const win::FoundEntry& entry : *found) {
    // A name with no UTF-8 form (an unpaired surrogate) fails the listing: no path could name it.
    const auto utf8 = win::from_wide(entry.name);
    if (!utf8) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
    entries.push_back({rel.empty() ? *utf8 : rel + "/" + *utf8, kind_of(entry.attributes)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace platform::detail
