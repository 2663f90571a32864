// Removing a directory tree on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.
//
// The walk is iterative and holds at most four descriptors whatever the depth: it keeps a stack
// of the identities (device, inode) and names of the directories above the current one, goes down
// with openat(O_NOFOLLOW) and back up with openat(fd, "..") checked against that stack. Links,
// FIFOs, sockets and devices are unlinked, never opened or followed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "posix/fd.h"

namespace platform {
namespace {

// One directory on the way down from the root of the removal.
struct Level {
  dev_t dev;
  ino_t ino;
  std::string name;                  // its name in the level above (empty for the root)
  std::vector<std::string> skipped;  // entries that could not be removed; not tried again
};

// Opens a directory of the tree for reading and makes sure entries can be removed from it; `st`
// receives its status. A directory we may not read or search is first given owner access through
// an O_PATH descriptor, so the change lands on the very directory that was looked at, never on a
// link's target.
Fd open_for_removal(int parent, const char* name, struct stat& st) {
  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  Fd fd(::openat(parent, name, flags));
  if (!fd.valid() && errno == EACCES) {
    const Fd handle(::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!handle.valid() || ::fstat(handle.get(), &st) != 0) return fd;
    const std::string proc_path = "/proc/self/fd/" + std::to_string(handle.get());
    if (::chmod(proc_path.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return Fd();
    fd = Fd(::openat(handle.get(), ".", flags));
  }
  if (!fd.valid()) return fd;
  if (::fstat(fd.get(), &st) != 0) return Fd();
  if ((st.st_mode & S_IRWXU) != S_IRWXU) ::fchmod(fd.get(), (st.st_mode & 07777) | S_IRWXU);
  return fd;
}

// A record of getdents64, as the kernel lays it out.
struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

bool contains(const std::vector<std::string>& names, const char* name) {
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

class Remover {
 public:
  base::Result<void, std::error_code> run(const std::string& root) {
    struct stat st;
    if (::lstat(root.c_str(), &st) != 0) {
      if (errno == ENOENT) return {};
      return base::fail(std::error_code(errno, std::system_category()));
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlink(root.c_str()) != 0 && errno != ENOENT) note(errno);
      return result();
    }
    Fd fd = open_for_removal(AT_FDCWD, root.c_str(), st);
    if (!fd.valid()) {
      note(errno);
      return result();
    }
    levels_.push_back(Level{st.st_dev, st.st_ino, {}, {}});
    for (;;) {
      if (Fd child = next_subdirectory(fd); child.valid()) {
        fd = std::move(child);
        continue;
      }
      if (levels_.size() == 1) break;
      if (!go_up(fd)) return result();
    }
    fd.close();
    if (::rmdir(root.c_str()) != 0 && errno != ENOENT) note(errno);
    return result();
  }

 private:
  void note(int error) {
    if (!first_error_) first_error_ = std::error_code(error, std::system_category());
  }

  base::Result<void, std::error_code> result() const {
    if (first_error_) return base::fail(first_error_);
    return {};
  }

  // Unlinks every entry of the directory that is not a directory, and opens the first one that is
  // (pushing its level); returns an invalid descriptor when none is left. The entries are read
  // with getdents64 on the directory's own descriptor: a DIR stream would need a duplicate of it
  // and four more calls per directory. Entries removed meanwhile are gone; those left are seen
  // again when the walk comes back.
  Fd next_subdirectory(const Fd& fd) {
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
      note(errno);
      return Fd();
    }
    Level& level = levels_.back();
    for (;;) {
      const ssize_t got = ::getdents64(fd.get(), listing_.data(), listing_.size());
      if (got <= 0) {
        if (got < 0) note(errno);
        return Fd();
      }
      for (ssize_t at = 0; at < got;) {
        // The records are laid out by the kernel: 8-byte aligned, each one's length in it.
        const auto* entry = reinterpret_cast<const Dirent64*>(listing_.data() + at);
        at += entry->d_reclen;
        if (Fd child = visit(fd, level, entry->d_name, entry->d_type); child.valid()) {
          return child;
        }
      }
    }
  }

  // One entry of the listing: a non-directory is unlinked; a directory is opened and its level
  // pushed, and its descriptor returned.
  Fd visit(const Fd& fd, Level& level, const char* name, unsigned char type) {
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return Fd();
    if (contains(level.skipped, name)) return Fd();
    bool is_dir = type == DT_DIR;
    if (type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::fstatat(fd.get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_dir) {
      if (::unlinkat(fd.get(), name, 0) != 0 && errno != ENOENT) {
        note(errno);
        level.skipped.emplace_back(name);
      }
      return Fd();
    }
    struct stat st;
    Fd child = open_for_removal(fd.get(), name, st);
    if (!child.valid()) {
      // Replaced by something that is not a directory since the listing: remove that as it is.
      if ((errno == ENOTDIR || errno == ELOOP) && ::unlinkat(fd.get(), name, 0) == 0) return Fd();
      if (errno == ENOENT) return Fd();
      note(errno);
      level.skipped.emplace_back(name);
      return Fd();
    }
    levels_.push_back(Level{st.st_dev, st.st_ino, name, {}});
    return child;
  }

  // Moves from the emptied directory to its parent, checking that ".." is the directory we came
  // from (it may have been moved meanwhile), and removes the emptied one. False when the walk
  // cannot go on safely.
  bool go_up(Fd& fd) {
    Fd parent(::openat(fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!parent.valid() || ::fstat(parent.get(), &st) != 0) {
      note(errno);
      return false;
    }
    const Level& above = levels_[levels_.size() - 2];
    if (st.st_dev != above.dev || st.st_ino != above.ino) {
      note(ESTALE);
      return false;
    }
    fd = std::move(parent);
    std::string name = std::move(levels_.back().name);
    levels_.pop_back();
    if (::unlinkat(fd.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
      note(errno);
      levels_.back().skipped.push_back(std::move(name));
    }
    return true;
  }

  std::vector<Level> levels_;
  std::error_code first_error_;
  // On the heap: the walk also runs on threads with small stacks.
  std::vector<char> listing_ = std::vector<char>(16 * 1024);
};

}  // namespace

base::Result<void, std::error_code> remove_tree(const std::string& path) {
  return Remover().run(path);
}

}  // namespace platform
