// Files and directories on POSIX. Only POSIX code belongs here; platform/windows/ mirrors it.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "posix/fd.h"
#include "posix/open_directory.h"
#include "temp_names.h"

namespace platform {
namespace {

using Status = base::Result<void, std::error_code>;

// Reads errno, so call it straight after the failing call. In a return statement the code is built
// before local Fd destructors run, so their close cannot replace it.
std::error_code last_error() {
  return {errno, std::system_category()};
}

base::Failure<std::error_code> failed() {
  return base::fail(last_error());
}

// A write may take only part of the bytes: if 4 of 10 are taken, the view shrinks to the other 6
// and the loop goes on. Empty input succeeds without a call.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Writes the bytes to an open descriptor and closes it; the close is checked too, since some file
// systems report write errors only there.
Status write_and_close(Fd fd, std::string_view bytes) {
  if (Status written = write_all(fd.get(), bytes); !written) return written;
  // Released before the close, so the destructor does not close the same number again after
  // another thread may have been given it.
  if (::close(fd.release()) != 0) return failed();
  return {};
}

// The umask without changing it (umask() itself would change it for every thread for a moment).
mode_t current_umask() {
  auto status = read_file("/proc/self/status");
  if (status) {
    const std::size_t at = status->find("\nUmask:");
    if (at != std::string::npos) {
      // The 7 skips "\nUmask:"; strtoul passes over the blank after it and reads octal, so "0022"
      // becomes 022.
      return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8));
    }
  }
  return 022;
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

base::Result<std::string, std::error_code> read_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the type check below then
  // turns it away.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return failed();
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return failed();
  if (S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return base::fail(std::make_error_code(std::errc::invalid_argument));

  std::string bytes;
  // The size is a hint only: the file may grow or shrink while it is read.
  std::size_t filled = 0;
  // The extra byte leaves room for the read that finds the end: a 10-byte file gets 11, the first
  // read fills 10 and the next returns 0 without growing. Files that report size 0, as in /proc,
  // start at 1 byte and double.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    // A full buffer must grow first, as a read of zero bytes returns 0 and would pass for the end
    // of the file.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  return bytes;
}

Status write_file(const std::string& path, std::string_view bytes) {
  // Truncation happens at the open, so the old content is gone even if a write fails later;
  // AtomicFile keeps it until the rename.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (fd.get() < 0) return failed();
  return write_and_close(std::move(fd), bytes);
}

Status OpenDirectory::write_new_file(std::string_view name, std::string_view bytes) const {
  if (!detail::is_entry_name(name))
    return base::fail(std::make_error_code(std::errc::invalid_argument));
  const int dir = static_cast<int>(handle_);
  const std::string entry(name);
  // With O_EXCL an existing entry, even a dangling link, makes the open fail instead of being
  // written to.
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  Fd fd(::openat(dir, entry.c_str(), flags, 0666));
  if (!fd.valid()) return base::fail(detail::refusal(dir, entry.c_str(), errno));
  return write_and_close(std::move(fd), bytes);
}

base::Result<AtomicFile, std::error_code> AtomicFile::create(const std::string& path) {
  // The temporary file sits beside its target because rename works only within one file system.
  // mkostemp replaces the X's in place, so temp then holds the real name.
  std::string temp = parent_of(path) + "/" + detail::atomic_temp_prefix(process_id()) + "XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) return failed();
  // mkostemp creates 0600: keep the mode of the file being replaced, or give a new one the mode
  // an ordinary new file gets.
  struct stat st;
  ::fchmod(fd.get(), ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0666 & ~current_umask());
  return AtomicFile(path, std::move(temp), fd.release());
}

// A negative handle means already committed or discarded, so a second call does nothing and cannot
// unlink a name that is no longer this object's.
void AtomicFile::discard() noexcept {
  if (handle_ < 0) return;
  ::close(static_cast<int>(std::exchange(handle_, -1)));
  ::unlink(temp_.c_str());
}

Status AtomicFile::write(std::string_view bytes) {
  if (handle_ < 0) return base::fail(std::make_error_code(std::errc::bad_file_descriptor));
  return write_all(static_cast<int>(handle_), bytes);
}

Status AtomicFile::commit() {
  if (handle_ < 0) return base::fail(std::make_error_code(std::errc::bad_file_descriptor));
  // The close is checked too, since some file systems report write errors only there.
  Status done;
  // The handle is cleared as it is closed, so whatever the outcome, later writes are refused and
  // discard does nothing.
  if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) done = failed();
  // Renamed only after a clean close, so a file whose last bytes were refused never replaces the
  // target.
  if (done && ::rename(temp_.c_str(), path_.c_str()) != 0) done = failed();
  if (!done) ::unlink(temp_.c_str());
  return done;
}

// Whether a process of that id exists (one that may not be signalled exists too).
bool detail::process_running(std::uint32_t pid) {
  // A larger value would turn negative as pid_t, and kill takes negative numbers as process
  // groups.
  if (pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

base::Result<bool, std::error_code> detail::remove_regular_file(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link is left in place, whatever it points to.
  // False means that this call removed nothing.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;  // another sweep got there first
  return failed();
}

base::Result<OutputFile, std::error_code> OutputFile::create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return failed();
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Status OutputFile::write(std::string_view bytes) {
  if (handle_ < 0) return base::fail(std::make_error_code(std::errc::bad_file_descriptor));
  return write_all(static_cast<int>(handle_), bytes);
}

// For "a/b/c" with only "a" present, the first mkdir gives ENOENT, the call for "a/b" makes that
// directory, and the second mkdir makes "c".
Status make_dirs(const std::string& path) {
  if (path.empty()) return base::fail(std::make_error_code(std::errc::no_such_file_or_directory));
  // The directory itself first: usually its parent exists, and one call does it. Missing parents
  // are made on the way back, so existing ones cost nothing.
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int error = errno;
  if (error == ENOENT) {
    // Trailing slashes are skipped to find the parent: "a/b//" gives "a". For "/x" the slash is at
    // 0, and one character is kept so that the parent is "/".
    const std::size_t end = path.find_last_not_of('/');
    const std::size_t slash = end == std::string::npos ? end : path.rfind('/', end);
    if (slash == std::string::npos)
      return base::fail(std::error_code(error, std::system_category()));
    if (auto made = make_dirs(path.substr(0, slash == 0 ? 1 : slash)); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    // Another process may have made the directory in between; that EEXIST is then settled by the
    // check below.
    error = errno;
  }
  // Existing is fine as long as it is a directory.
  struct stat st;
  // stat follows links, so a link to a directory is accepted as one.
  if (error != EEXIST || ::stat(path.c_str(), &st) != 0) {
    return base::fail(std::error_code(error, std::system_category()));
  }
  if (!S_ISDIR(st.st_mode)) return base::fail(std::make_error_code(std::errc::not_a_directory));
  return {};
}

// A dangling link exists when links are not followed and does not when they are. Errors that leave
// the answer open, such as a denied search, are returned as failures.
base::Result<bool, std::error_code> path_exists(const std::string& path, Links links) {
  struct stat st;
  const int status =
      links == Links::followed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (status == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  // A link that loops leads to no file. Without following, ELOOP comes from the directories before
  // the last name and stays an error.
  if (errno == ELOOP && links == Links::followed) return false;
  return failed();
}

base::Result<bool, std::error_code> is_link(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return S_ISLNK(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return failed();
}

base::Result<std::vector<std::string>, std::error_code> directory_entries(const std::string& path) {
  const Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return failed();
  auto names = detail::entry_names(dir.get());
  if (!names) return base::fail(std::error_code(names.error(), std::system_category()));
  return *std::move(names);
}

Status remove_file(const std::string& path) {
  // Removes a link itself, not its target; a missing path is an error here, unlike in
  // remove_regular_file.
  if (::unlink(path.c_str()) != 0) return failed();
  return {};
}

// The slash is added unconditionally: an empty base makes "x" into "/x", and an absolute rel is
// appended like any other.
std::string join_path(std::string_view base, std::string_view rel) {
  std::string joined;
  joined.reserve(base.size() + 1 + rel.size());
  joined.append(base);
  joined += '/';
  joined.append(rel);
  return joined;
}

// Purely textual: "..", "." and links stay as they are. In "/tmp", "x" gives "/tmp/x" and an empty
// path gives "/tmp".
base::Result<std::string, std::error_code> absolute_path(const std::string& path) {
  if (path.starts_with('/')) return path;
  std::string cwd(PATH_MAX, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) return failed();
    cwd.resize(cwd.size() * 2);
  }
  // getcwd ends its text with a null inside the larger buffer; cut there, or the padding would
  // stay in the result.
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  if (path.empty()) return cwd;
  return cwd.ends_with('/') ? cwd + path : cwd + '/' + path;
}

std::string executable_path() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts long targets silently, so a completely filled buffer may hold only part of the
  // path and yields an empty string instead.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

std::string host_name() {
  // One spare zeroed byte keeps the text terminated even if gethostname cuts the name without
  // ending it.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

base::Result<TempDir, std::error_code> TempDir::create(std::string_view prefix,
                                                       std::string_view parent) {
  std::string base(parent);
  if (base.empty()) {
    const char* tmpdir = ::getenv("TMPDIR");
    // A relative TMPDIR is ignored, since the directory's path would then depend on the current
    // directory.
    base = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // After the trimming only the root still ends in a slash: "/var//" becomes "/var/" and "/" stays
  // "/".
  if (base.back() != '/') base += '/';
  std::string path = base;
  path.append(prefix);
  path += "XXXXXX";
  // mkdtemp writes the chosen name into path, so the TempDir receives the directory really made,
  // open to its owner only.
  if (::mkdtemp(path.data()) == nullptr) return failed();
  return TempDir(std::move(path));
}

}  // namespace platform
