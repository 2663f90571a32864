// Reading one directory for list_tree on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.

#include "list_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "posix/fd.h"
#include "posix/open_directory.h"

namespace platform::detail {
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

}  // namespace

base::Result<std::vector<TreeEntry>, std::error_code> list_directory(const std::string& root,
                                                                     const std::string& rel) {
  // An empty rel names the root itself and adds no slash; root "/a" with rel "b/c" opens "/a/b/c".
  const std::string path = rel.empty() ? root : root + "/" + rel;
  // The stat calls below go through this descriptor, so they stay with the directory opened here
  // even if its path is renamed meanwhile.
  const Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
  if (!dir.valid()) return failed(errno);
  auto names = entry_names(dir.get());
  if (!names) return failed(names.error());
  std::vector<TreeEntry> entries;
  for (const std::string& name : *names) {
    struct stat st;
    // Not following links makes a link to a directory count as a link, and lets a dangling one be
    // listed instead of failing with ENOENT.
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      return failed(errno);
    }
    entries.push_back({rel.empty() ? name : rel + "/" + name, kind_of(st.st_mode)});
  }
  // The system's listing order is unspecified; sorting makes the result repeatable.
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return entries;
}

}  // namespace platform::detail
