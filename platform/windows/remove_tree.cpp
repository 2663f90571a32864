// Windows only: removing a directory tree. platform/posix/ mirrors it.
//
// The walk is iterative and holds one search handle at a time whatever the depth: it keeps one
// path that grows and shrinks as it goes down and up, and for each level only the names of the
// subdirectories still to visit. Reparse points (symbolic links, junctions) are removed as
// themselves, never followed, so nothing outside the tree is touched.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "windows/error.h"
#include "windows/open_directory.h"
#include "windows/paths.h"

namespace platform {
namespace {

bool is_real_directory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class Remover {
 public:
  // One pass over the tree at `root`; the first error, if any.
  std::error_code remove(std::wstring root, DWORD attributes) {
    if (!is_real_directory(attributes)) {
      remove_leaf(root, attributes);
      return first_error_;
    }
    struct Level {
      std::size_t length;                 // of `path` at this level
      std::vector<std::wstring> pending;  // subdirectories not visited yet
    };
    std::wstring path = std::move(root);
    std::vector<Level> levels;
    levels.push_back({path.size(), empty_all_but_directories(path)});
    while (!levels.empty()) {
      Level& level = levels.back();
      path.resize(level.length);
      if (!level.pending.empty()) {
        path.push_back(L'\\');
        path.append(level.pending.back());
        level.pending.pop_back();
        std::vector<std::wstring> below = empty_all_but_directories(path);
        levels.push_back({path.size(), std::move(below)});  // `level` is not used after this
        continue;
      }
      remove_directory(path);
      levels.pop_back();
    }
    return first_error_;
  }

 private:
  void note(std::error_code error) {
    if (!first_error_) first_error_ = error;
  }
  void note(DWORD error) { note(win::windows_error(error)); }

  // Removes every entry of `dir` but its real subdirectories, whose names it returns.
  std::vector<std::wstring> empty_all_but_directories(const std::wstring& dir) {
    std::vector<std::wstring> subdirectories;
    auto entries = win::find_entries(dir);
    if (!entries) {
      note(entries.error());
      return subdirectories;
    }
    for (win::FoundEntry& entry : *entries) {
      if (is_real_directory(entry.attributes)) {
        subdirectories.push_back(std::move(entry.name));
      } else {
        remove_leaf(dir + L"\\" + entry.name, entry.attributes);
      }
    }
    return subdirectories;
  }

  // A file, or a link as itself: a directory link with RemoveDirectoryW, a file link with
  // DeleteFileW; neither touches the target.
  void remove_leaf(const std::wstring& path, DWORD attributes) {
    const bool directory_link = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const auto remove = [&] {
      return directory_link ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    };
    if (remove()) return;
    const DWORD error = GetLastError();
    // A read-only file cannot be deleted until the attribute is cleared. A link's attributes are
    // left alone: changing them could reach the target.
    if (error == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && remove()) {
      return;
    }
    note(error);
  }

  void remove_directory(const std::wstring& path) {
    if (RemoveDirectoryW(path.c_str())) return;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) &&
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
        RemoveDirectoryW(path.c_str())) {
      return;
    }
    note(error);
  }

  std::error_code first_error_;
};

}  // namespace

base::Result<void, std::error_code> remove_tree(const std::string& path) {
  auto full = win::os_path(path);
  if (!full) return base::fail(full.error());
  // A scanner or indexer may hold a file open for a moment, which makes a removal fail or leaves
  // a pending delete behind; a couple of short retries cover that.
  std::error_code error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD attributes = GetFileAttributesW(full->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD gone = GetLastError();
      if (gone == ERROR_FILE_NOT_FOUND || gone == ERROR_PATH_NOT_FOUND) return {};
      return base::fail(win::windows_error(gone));
    }
    if (attempt > 0) Sleep(20);
    error = Remover().remove(*full, attributes);
    if (!error) return {};
  }
  return base::fail(error);
}

}  // namespace platform
