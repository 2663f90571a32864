// A directory held open for making entries in it, on POSIX (its files are written in files.cpp,
// trees copied in copy_tree.cpp). Only POSIX code belongs here; platform/windows/ mirrors it.

#include "posix/open_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace platform {

namespace detail {

bool is_entry_name(std::string_view name) {
  // The explicit length 2 keeps the NUL in the search set. A name containing NUL would otherwise
  // be cut short once passed on as a C string.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::error_code refusal(int dir, const char* name, int error) {
  struct stat st;
  // If the entry can't be examined, or is no link, the caller's error stands. It arrives by value
  // because this call may overwrite errno.
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  return {error, std::system_category()};
}

Fd open_dir_at(int dir, const char* name) {
  return Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

base::Result<std::vector<std::string>, int> entry_names(int dir) {
  // closedir will close the descriptor given to fdopendir, so a duplicate keeps the caller's open.
  // Both share one file offset, hence the rewind, which moves the caller's position too.
  const int listing = ::dup(dir);
  if (listing < 0) return base::fail(errno);
  ::lseek(listing, 0, SEEK_SET);
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    // Saved first, since close may change errno.
    const int error = errno;
    ::close(listing);
    return base::fail(error);
  }
  std::vector<std::string> names;
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    // Copied, as the entry's storage may be reused by the next readdir.
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(stream);
  if (error != 0) return base::fail(error);
  return names;
}

}  // namespace detail

namespace {

// Reads errno, so call it directly after the failing call.
base::Failure<std::error_code> failed() {
  return base::fail(std::error_code(errno, std::system_category()));
}

base::Failure<std::error_code> not_an_entry_name() {
  return base::fail(std::make_error_code(std::errc::invalid_argument));
}

}  // namespace

base::Result<OpenDirectory, std::error_code> OpenDirectory::make(const std::string& path) {
  if (auto made = make_dirs(path); !made) return base::fail(made.error());
  // Unlike make_dir, this follows a link in the last component.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return failed();
  return OpenDirectory(fd, {});
}

// The source is left with -1, so its destructor closes nothing.
OpenDirectory::OpenDirectory(OpenDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

OpenDirectory& OpenDirectory::operator=(OpenDirectory&& other) noexcept {
  // Without this check, a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OpenDirectory::~OpenDirectory() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

base::Result<OpenDirectory, std::error_code> OpenDirectory::make_dir(std::string_view name) const {
  if (!detail::is_entry_name(name)) return not_an_entry_name();
  const int dir = static_cast<int>(handle_);
  const std::string entry(name);
  // EEXIST is let through because the open below decides: an existing directory is accepted, while
  // a file or a link fails there.
  if (::mkdirat(dir, entry.c_str(), 0777) != 0 && errno != EEXIST) return failed();
  Fd fd = detail::open_dir_at(dir, entry.c_str());
  // errno is read as an argument, before refusal makes its own system call.
  if (!fd.valid()) return base::fail(detail::refusal(dir, entry.c_str(), errno));
  return OpenDirectory(fd.release(), {});
}

}  // namespace platform
