// Windows only: reading one directory for list_tree. platform/posix/ mirrors it. Reparse points
// (symbolic links, junctions) are listed as links.

#include "list_directory.h"

#include <windows.h>

#include <algorithm>

#include "windows/error.h"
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
  std::vector<TreeEntry> entries;
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW((*dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return base::fail(win::windows_error(GetLastError()));
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const auto utf8 = win::from_wide(name);
    if (!utf8) {
      error = ERROR_NO_UNICODE_TRANSLATION;
      break;
    }
    entries.push_back({rel.empty() ? *utf8 : rel + "/" + *utf8, kind_of(data.dwFileAttributes)});
  } while (FindNextFileW(find, &data));
  if (error == ERROR_SUCCESS && GetLastError() != ERROR_NO_MORE_FILES) error = GetLastError();
  FindClose(find);
  if (error != ERROR_SUCCESS) return base::fail(win::windows_error(error));
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace platform::detail
