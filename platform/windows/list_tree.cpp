// Windows only: listing a directory tree. platform/posix/ mirrors it.
//
// The walk is iterative and holds one search handle at a time whatever the depth: each directory
// is read whole and sorted before the walk goes on. Reparse points (symbolic links, junctions)
// are listed as links, never followed.

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/paths.h"
#include "windows/wide.h"

namespace platform {
namespace {

TreeEntry::Kind kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TreeEntry::Kind::link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TreeEntry::Kind::directory;
  return TreeEntry::Kind::file;
}

// The entries of one directory (`dir` in the system's form), by name.
base::Result<std::vector<TreeEntry>, std::error_code> entries_of(const std::wstring& dir,
                                                                 const std::string& prefix) {
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return base::fail(win::windows_error(GetLastError()));
  DWORD error = ERROR_NO_MORE_FILES;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const auto utf8 = win::from_wide(name);
    if (!utf8) {
      error = ERROR_NO_UNICODE_TRANSLATION;
      break;
    }
    entries.push_back({prefix + *utf8, kind_of(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  if (error == ERROR_NO_MORE_FILES) error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return base::fail(win::windows_error(error));
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace

base::Result<std::vector<TreeEntry>, std::error_code> list_tree(const std::string& root) {
  const auto base = win::os_path(root);
  if (!base) return base::fail(base.error());
  std::vector<TreeEntry> listed;
  // Entries still to list, the next one last: a directory's entries go on top when it is listed.
  std::vector<TreeEntry> pending;
  const auto push = [&pending](std::vector<TreeEntry> entries) {
    pending.insert(pending.end(), std::make_move_iterator(entries.rbegin()),
                   std::make_move_iterator(entries.rend()));
  };
  auto top = entries_of(*base, "");
  if (!top) return base::fail(top.error());
  push(std::move(top).value());
  while (!pending.empty()) {
    listed.push_back(std::move(pending.back()));
    pending.pop_back();
    const TreeEntry& entry = listed.back();
    if (entry.kind != TreeEntry::Kind::directory) continue;
    std::wstring dir = *base + L"\\";
    for (const wchar_t c : win::to_wide(entry.path).value_or(L""))
      dir.push_back(c == L'/' ? L'\\' : c);
    auto below = entries_of(dir, entry.path + "/");
    if (!below) return base::fail(below.error());
    push(std::move(below).value());
  }
  return listed;
}

}  // namespace platform
