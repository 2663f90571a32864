// Listing a directory tree on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.
//
// The walk is iterative and holds one directory stream at a time whatever the depth: each
// directory is read whole and sorted before the walk goes on.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

base::Failure<std::error_code> failed(int error) {
  return base::fail(std::error_code(error, std::system_category()));
}

TreeEntry::Kind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return TreeEntry::Kind::directory;
  if (S_ISREG(mode)) return TreeEntry::Kind::file;
  if (S_ISLNK(mode)) return TreeEntry::Kind::link;
  return TreeEntry::Kind::other;
}

// The entries of one directory, by name, each with its kind as lstat sees it.
base::Result<std::vector<TreeEntry>, int> entries_of(const std::string& dir,
                                                     const std::string& prefix) {
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return base::fail(errno);
  std::vector<TreeEntry> entries;
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(stream), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      error = errno;
      break;
    }
    entries.push_back({prefix + name, kind_of(st.st_mode)});
  }
  ::closedir(stream);
  if (error != 0) return base::fail(error);
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace

base::Result<std::vector<TreeEntry>, std::error_code> list_tree(const std::string& root) {
  std::vector<TreeEntry> listed;
  // Entries still to list, the next one last: a directory's entries go on top when it is listed.
  std::vector<TreeEntry> pending;
  const auto push = [&pending](std::vector<TreeEntry> entries) {
    pending.insert(pending.end(), std::make_move_iterator(entries.rbegin()),
                   std::make_move_iterator(entries.rend()));
  };
  auto top = entries_of(root, "");
  if (!top) return failed(top.error());
  push(std::move(top).value());
  while (!pending.empty()) {
    listed.push_back(std::move(pending.back()));
    pending.pop_back();
    const TreeEntry& entry = listed.back();
    if (entry.kind != TreeEntry::Kind::directory) continue;
    auto below = entries_of(root + "/" + entry.path, entry.path + "/");
    if (!below) return failed(below.error());
    push(std::move(below).value());
  }
  return listed;
}

}  // namespace platform
