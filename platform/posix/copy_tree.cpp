// Copying a directory tree on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "posix/fd.h"

namespace platform {
namespace {

using Status = base::Result<void, std::error_code>;

// Reads errno when called, so it has to follow the failing call directly. The code is stored
// before the caller's locals are destroyed, so a close in a destructor cannot change it.
base::Failure<std::error_code> failed() {
  return base::fail(std::error_code(errno, std::system_category()));
}

Status copy_file(const std::string& from, const std::string& to, mode_t mode) {
  // O_NONBLOCK and the check after opening: a file swapped for a FIFO never blocks the copy.
  const Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!in.valid()) return failed();
  // Asks the open descriptor, not the path, so the type checked is that of the very file about to
  // be read.
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return failed();
  if (!S_ISREG(st.st_mode)) return base::fail(std::make_error_code(std::errc::invalid_argument));
  // O_EXCL makes an existing destination an error, so nothing is overwritten. The umask still
  // applies to the mode given here.
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode & 07777));
  if (!out.valid()) return failed();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    if (n == 0) break;
    // A write may take fewer bytes than offered: with n = 65536 and w = 4096, the next round
    // offers the remaining 61440 from offset 4096.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return failed();
      }
      done += w;
    }
  }
  // release() gives up ownership first, so the destructor does not close the same number again.
  if (::close(out.release()) != 0) return failed();
  return {};
}

Status copy_link(const std::string& from, const std::string& to) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return failed();
    // readlink cuts a long target without an error, so a full buffer may be incomplete: a 256-byte
    // target fills the first buffer and is read again with 512.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      break;
    }
    target.resize(target.size() * 2);
  }
  if (::symlink(target.c_str(), to.c_str()) != 0) return failed();
  return {};
}

// The entry names of a directory, read whole before anything is copied into the destination.
base::Result<std::vector<std::string>, std::error_code> list(const std::string& dir_path) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dir_path.c_str()), &::closedir);
  if (!dir) return failed();
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on error; only an errno cleared before each call
    // tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return failed();
  return names;
}

}  // namespace

// Walks with an explicit list of pending directories rather than recursion, so depth is no
// limit. Sockets and devices are left out; FIFOs are created anew, never opened.
Status copy_tree(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return failed();
  if (S_ISLNK(st.st_mode)) return copy_link(from, to);
  if (S_ISREG(st.st_mode)) return copy_file(from, to, st.st_mode);
  if (!S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::invalid_argument));
  // The owner bits are added so that entries can be created inside: a 0555 source asks for 0755.
  // An existing destination fails here.
  if (::mkdir(to.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return failed();

  // Each pair's target directory has already been made when the pair is added.
  std::vector<std::pair<std::string, std::string>> pending = {{from, to}};
  while (!pending.empty()) {
    // Moved out before the pop, since emplace_back below may reallocate the list.
    const auto [source, target] = std::move(pending.back());
    pending.pop_back();
    auto names = list(source);
    if (!names) return base::fail(names.error());
    for (const auto& name : *names) {
      const std::string s = source + '/' + name;
      const std::string t = target + '/' + name;
      if (::lstat(s.c_str(), &st) != 0) return failed();
      // Keeps its default, success, for directories, FIFOs and skipped entries.
      Status copied;
      if (S_ISDIR(st.st_mode)) {
        if (::mkdir(t.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return failed();
        pending.emplace_back(s, t);
      } else if (S_ISLNK(st.st_mode)) {
        copied = copy_link(s, t);
      } else if (S_ISREG(st.st_mode)) {
        copied = copy_file(s, t, st.st_mode);
      } else if (S_ISFIFO(st.st_mode)) {
        if (::mkfifo(t.c_str(), st.st_mode & 07777) != 0) return failed();
      }
      // The first failure ends the walk, leaving what was already copied in place.
      if (!copied) return copied;
    }
  }
  return {};
}

}  // namespace platform
