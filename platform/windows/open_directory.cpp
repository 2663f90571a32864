// Windows only: a directory held open for making entries in it (its files are written in
// files.cpp, trees copied in copy_tree.cpp). platform/posix/ mirrors it.
//
// Windows has no openat: entries are made by path, below a chain of directories each held open
// without FILE_SHARE_DELETE from the first one down, so that none of them can be renamed,
// removed or replaced by a link while entries are made in them.

#include "windows/open_directory.h"

#include <utility>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/paths.h"
#include "windows/wide.h"

namespace platform {

namespace detail {

bool is_entry_name(std::string_view name) {
  // The length 4 is given because the literal holds a NUL: built from the pointer alone, the view
  // would end before it, and a name with a NUL inside would pass.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

base::Result<std::wstring, std::error_code> entry_path(const std::string& dir,
                                                       std::string_view name) {
  const std::optional<std::wstring> wide_dir = win::to_wide(dir);
  const std::optional<std::wstring> wide_name = win::to_wide(name);
  if (!wide_dir || !wide_name) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
  // Joined with a backslash because the system takes a "\\?\" path literally and would not turn
  // "/" into a separator. Nothing here checks `name`; make_dir runs is_entry_name first.
  return *wide_dir + L"\\" + *wide_name;
}

base::Result<win::UniqueHandle, std::error_code> hold_dir(const std::wstring& path, bool follow) {
  // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so that the
  // attributes read below show it.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  // FILE_LIST_DIRECTORY is what makes the share mode count: a handle opened for attributes alone
  // takes no part in sharing checks and would not block a rename.
  win::UniqueHandle dir(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    flags, nullptr));
  if (!dir) return win::failed();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(dir.get(), &info)) return win::failed();
  // Tested before the directory bit, since a junction carries both.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return base::fail(std::make_error_code(std::errc::too_many_symbolic_link_levels));
  }
  // OPEN_EXISTING opens a plain file just as well, so the kind has to be checked on the handle.
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return base::fail(std::make_error_code(std::errc::not_a_directory));
  }
  return dir;
}

std::error_code refusal(const std::wstring& path, DWORD error) {
  // Reports on the link itself, not its target. The call can overwrite the thread's last error,
  // which is why the caller passes `error` in.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return win::windows_error(error);
}

}  // namespace detail

base::Result<std::vector<win::FoundEntry>, std::error_code> win::find_entries(
    const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                       FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return failed();
  std::vector<FoundEntry> entries;
  // FindFirstFileExW has already filled `data` with the first entry, so the body runs before the
  // next one is fetched.
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back({std::wstring(name), data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns false both at the end and on failure; only the last error tells them
  // apart, and it must be read before FindClose can change it.
  const DWORD error = GetLastError();
  FindClose(find);
  if (error != ERROR_NO_MORE_FILES) return base::fail(windows_error(error));
  return entries;
}

base::Result<OpenDirectory, std::error_code> OpenDirectory::make(const std::string& path) {
  if (auto made = make_dirs(path); !made) return base::fail(made.error());
  auto wide = win::os_path(path);
  if (!wide) return base::fail(wide.error());
  // Links are followed here: the caller's own path may lead through one, unlike the names given to
  // make_dir.
  auto held = detail::hold_dir(*wide, true);
  if (!held) return base::fail(held.error());
  std::optional<std::string> utf8 = win::from_wide(*wide);
  if (!utf8) return base::fail(win::windows_error(ERROR_NO_UNICODE_TRANSLATION));
  // Released only once every step that can fail is done; on an earlier return `held` still closes
  // the handle.
  return OpenDirectory(reinterpret_cast<std::intptr_t>(held->release()), *std::move(utf8));
}

OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

OpenDirectory& OpenDirectory::operator=(OpenDirectory&& other) noexcept {
  // Without this test a self-move would close the handle and keep its value, to be closed again by
  // the destructor.
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenDirectory::~OpenDirectory() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

base::Result<OpenDirectory, std::error_code> OpenDirectory::make_dir(std::string_view name) const {
  if (!detail::is_entry_name(name))
    return base::fail(std::make_error_code(std::errc::invalid_argument));
  auto path = detail::entry_path(path_, name);
  if (!path) return base::fail(path.error());
  // ERROR_ALREADY_EXISTS also comes back when a file or a link has the name; hold_dir then tells
  // them apart, giving not_a_directory or too_many_symbolic_link_levels.
  if (!CreateDirectoryW(path->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return win::failed();
  }
  auto held = detail::hold_dir(*path, false);
  if (!held) return base::fail(held.error());
  // With `path_` "\\?\C:\out" and `name` "a", the new path is "\\?\C:\out\a". The new object
  // receives only its own directory's handle; the parent's stays with this one.
  return OpenDirectory(reinterpret_cast<std::intptr_t>(held->release()),
                       path_ + "\\" + std::string(name));
}

}  // namespace platform
