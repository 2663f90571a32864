// Copying a directory tree into an open directory on POSIX. Only POSIX code belongs here;
// platform/windows/ mirrors it.
//
// The walk is depth first and holds at most five descriptors whatever the depth: the source and
// target directories of the current level, a listing, and a file being copied. It goes down with
// openat(O_NOFOLLOW) on both sides and back up with openat(fd, "..") checked against the
// identities (device, inode) noted on the way down, so a directory moved meanwhile stops the copy
// instead of sending it elsewhere. Every target entry is made new (O_EXCL, mkdirat, symlinkat,
// mkfifoat): nothing already there is written into or through.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "posix/fd.h"
#include "posix/open_directory.h"

namespace platform {
namespace {

using Copied = base::Result<void, CopyFailure>;

base::Failure<CopyFailure> stopped(std::string path, std::error_code code) {
  return base::fail(CopyFailure{std::move(path), code});
}

base::Failure<CopyFailure> stopped(std::string path, int error) {
  return stopped(std::move(path), std::error_code(error, std::system_category()));
}

struct Identity {
  dev_t dev;
  ino_t ino;
  bool operator==(const Identity&) const = default;
};

// One directory of the walk, on both sides.
struct Level {
  Identity source;
  Identity target;
  std::string path;                // relative to the directory copied into
  std::vector<std::string> names;  // entries still to copy, the next one last
};

// The entry names of a directory, read whole before anything is copied from it, the first (in
// byte order) last.
base::Result<std::vector<std::string>, int> list(int dir) {
  auto names = detail::entry_names(dir);
  if (names) std::sort(names->begin(), names->end(), std::greater<>());
  return names;
}

// Copies bytes [from, to) at the same offsets; a file that shrank meanwhile ends the range early.
// Returns 0 or the errno.
int copy_range(int in, int out, off_t from, off_t to) {
  char buffer[65536];
  while (from < to) {
    const auto want = static_cast<std::size_t>(std::min<off_t>(sizeof buffer, to - from));
    const ssize_t n = ::pread(in, buffer, want, from);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w =
          ::pwrite(out, buffer + done, static_cast<std::size_t>(n - done), from + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += w;
    }
    from += n;
  }
  return 0;
}

// Copies the first `size` bytes of a regular file: only its data, found with SEEK_DATA and
// SEEK_HOLE, so that holes stay holes (all of it where the file system cannot tell); the size is
// set at the end. Returns 0 or the errno.
int copy_data(int in, int out, off_t size) {
  for (off_t at = 0; at < size;) {
    off_t data = ::lseek(in, at, SEEK_DATA);
    off_t hole = size;
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole from here on
      if (errno != EINVAL && errno != EOPNOTSUPP) return errno;
      data = at;
    } else {
      hole = ::lseek(in, data, SEEK_HOLE);
      if (hole <= data) hole = size;
    }
    data = std::min(data, size);
    hole = std::min(hole, size);
    if (const int error = copy_range(in, out, data, hole); error != 0) return error;
    at = std::max(hole, at + 1);
  }
  return ::ftruncate(out, size) == 0 ? 0 : errno;
}

class TreeCopy {
 public:
  explicit TreeCopy(CopyAllowance& allowance) : allowance_(allowance) {}

  Copied run(int parent, const std::string& name, const std::string& from) {
    if (!detail::is_entry_name(name)) return stopped(name, EINVAL);
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) return stopped(name, errno);
    if (!S_ISDIR(st.st_mode)) return copy_leaf(AT_FDCWD, from.c_str(), parent, name, st, name);
    source_ = Fd(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!source_.valid()) return stopped(name, errno);
    if (auto down = make_target(parent, name, st, name); !down) return down;
    if (auto pushed = push(name); !pushed) return pushed;
    for (;;) {
      Level& level = levels_.back();
      if (level.names.empty()) {
        if (levels_.size() == 1) return {};
        if (auto up = go_up(); !up) return up;
        continue;
      }
      const std::string entry = std::move(level.names.back());
      level.names.pop_back();
      const std::string path = level.path + '/' + entry;
      if (::fstatat(source_.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the listing: nothing to copy
        return stopped(path, errno);
      }
      Copied copied = S_ISDIR(st.st_mode)
                          ? go_down(entry, st, path)
                          : copy_leaf(source_.get(), entry.c_str(), target_.get(), entry, st, path);
      if (!copied) return copied;
    }
  }

 private:
  // Makes the target directory `name` in `parent`, new, and opens it as the current target.
  Copied make_target(int parent, const std::string& name, const struct stat& st,
                     const std::string& path) {
    if (::mkdirat(parent, name.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) {
      return stopped(path, detail::refusal(parent, name.c_str(), errno));
    }
    Fd target = detail::open_dir_at(parent, name.c_str());
    if (!target.valid()) return stopped(path, detail::refusal(parent, name.c_str(), errno));
    target_ = std::move(target);
    return {};
  }

  // Notes the current pair of directories as a new level and lists the source.
  Copied push(const std::string& path) {
    struct stat source;
    struct stat target;
    if (::fstat(source_.get(), &source) != 0 || ::fstat(target_.get(), &target) != 0) {
      return stopped(path, errno);
    }
    auto names = list(source_.get());
    if (!names) return stopped(path, names.error());
    levels_.push_back({{source.st_dev, source.st_ino},
                       {target.st_dev, target.st_ino},
                       path,
                       std::move(names).value()});
    return {};
  }

  Copied go_down(const std::string& name, const struct stat& st, const std::string& path) {
    Fd source = detail::open_dir_at(source_.get(), name.c_str());
    if (!source.valid()) return stopped(path, errno);
    if (auto made = make_target(target_.get(), name, st, path); !made) return made;
    source_ = std::move(source);
    return push(path);
  }

  // Back to the level above, on both sides, as long as ".." is still the directory that was left.
  Copied go_up() {
    const Level& above = levels_[levels_.size() - 2];
    const std::string& path = levels_.back().path;
    Fd source(::openat(source_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    Fd target(::openat(target_.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    struct stat s;
    struct stat t;
    if (!source.valid() || !target.valid() || ::fstat(source.get(), &s) != 0 ||
        ::fstat(target.get(), &t) != 0) {
      return stopped(path, errno);
    }
    if (Identity{s.st_dev, s.st_ino} != above.source ||
        Identity{t.st_dev, t.st_ino} != above.target) {
      return stopped(path, ESTALE);
    }
    source_ = std::move(source);
    target_ = std::move(target);
    levels_.pop_back();
    return {};
  }

  // A link as a link, a regular file within the allowance, a FIFO made anew; sockets and devices
  // are left out.
  Copied copy_leaf(int from_dir, const char* from, int to_dir, const std::string& to,
                   const struct stat& st, const std::string& path) {
    if (S_ISREG(st.st_mode)) return copy_file(from_dir, from, to_dir, to, path);
    int made = 0;
    if (S_ISLNK(st.st_mode)) {
      auto target = link_target(from_dir, from);
      if (!target) return stopped(path, target.error());
      made = ::symlinkat(target->c_str(), to_dir, to.c_str());
    } else if (S_ISFIFO(st.st_mode)) {
      made = ::mkfifoat(to_dir, to.c_str(), st.st_mode & 07777);
    }
    if (made != 0) return stopped(path, detail::refusal(to_dir, to.c_str(), errno));
    return {};
  }

  static base::Result<std::string, int> link_target(int dir, const char* name) {
    std::string target(256, '\0');
    for (;;) {
      const ssize_t n = ::readlinkat(dir, name, target.data(), target.size());
      if (n < 0) return base::fail(errno);
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        return target;
      }
      target.resize(target.size() * 2);
    }
  }

  Copied copy_file(int from_dir, const char* from, int to_dir, const std::string& to,
                   const std::string& path) {
    // O_NONBLOCK and the check after opening: a file swapped for a FIFO never blocks the copy.
    const Fd in(
        ::openat(from_dir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!in.valid()) return stopped(path, errno);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return stopped(path, errno);
    if (!S_ISREG(st.st_mode)) return stopped(path, EINVAL);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > allowance_.bytes_left) {
      allowance_.left_out.push_back({path, size});
      return {};
    }
    allowance_.bytes_left -= size;
    Fd out(::openat(to_dir, to.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    st.st_mode & 07777));
    if (!out.valid()) return stopped(path, detail::refusal(to_dir, to.c_str(), errno));
    if (const int error = copy_data(in.get(), out.get(), st.st_size); error != 0) {
      return stopped(path, error);
    }
    if (::close(out.release()) != 0) return stopped(path, errno);
    return {};
  }

  CopyAllowance& allowance_;
  Fd source_;
  Fd target_;
  std::vector<Level> levels_;
};

}  // namespace

Copied OpenDirectory::copy_tree(std::string_view name, const std::string& from,
                                CopyAllowance& allowance) const {
  return TreeCopy(allowance).run(static_cast<int>(handle_), std::string(name), from);
}

}  // namespace platform
