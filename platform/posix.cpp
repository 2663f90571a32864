// POSIX implementation of the platform layer (Linux). Only POSIX and Linux code belongs here.

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/platform.h"
#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

std::system_error os_error(int code, const std::string& what) {
  return std::system_error(code, std::system_category(), what);
}

// Owns one file descriptor; closing is idempotent so a path can close early and still unwind.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }

  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

// Close-on-exec from birth: a child started by another thread at the same moment must never
// inherit these ends, or this child's reader would wait for that other child to finish.
Pipe open_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw os_error(errno, "cannot create a pipe");
  return Pipe{Fd(ends[0]), Fd(ends[1])};
}

std::string current_dir() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw os_error(errno, "cannot read the working directory");
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// Relative program paths name files seen from the parent, whatever directory the child starts in.
std::string resolve_program(const std::string& program) {
  if (program.empty() || program.front() == '/') return program;
  std::string base = current_dir();
  if (base.back() != '/') base += '/';
  return base + program;
}

// The inherited environment in its own order, each override replacing the entry of its name or
// appended when there is none.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : overrides) {
    const std::string prefix = name + "=";
    bool replaced = false;
    for (auto& entry : entries) {
      if (entry.compare(0, prefix.size(), prefix) == 0) {
        entry = prefix + value;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(prefix + value);
  }
  return entries;
}

std::vector<char*> pointer_list(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnActions {
 public:
  SpawnActions() {
    if (const int rc = ::posix_spawn_file_actions_init(&actions_); rc != 0) {
      throw os_error(rc, "cannot prepare a child process");
    }
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }

  void dup2(int fd, int target) {
    check(::posix_spawn_file_actions_adddup2(&actions_, fd, target));
  }
  void chdir(const std::string& dir) {
    check(::posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()));
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  static void check(int rc) {
    if (rc != 0) throw os_error(rc, "cannot prepare a child process");
  }
  posix_spawn_file_actions_t actions_;
};

// Reaps the child on every path. Should the caller unwind before the child was waited for, the
// child is killed first so that the wait cannot hang.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }

  std::int32_t wait() {
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(pid_, &status, 0);
    } while (rc < 0 && errno == EINTR);
    pid_ = -1;
    if (rc < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_;
};

struct Drain {
  Fd* fd;
  std::string* bytes;
  bool failed = false;
};

// Reads both streams to their ends at once, so that neither pipe fills up and stalls the child.
void drain_both(Drain& out, Drain& err) {
  Drain* drains[2] = {&out, &err};
  char buffer[65536];
  while (out.fd->get() >= 0 || err.fd->get() >= 0) {
    pollfd fds[2];
    nfds_t count = 0;
    Drain* polled[2];
    for (Drain* d : drains) {
      if (d->fd->get() < 0) continue;
      fds[count] = pollfd{d->fd->get(), POLLIN, 0};
      polled[count++] = d;
    }
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      for (nfds_t i = 0; i < count; ++i) {
        polled[i]->failed = true;
        polled[i]->fd->close();
      }
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      Drain& d = *polled[i];
      if (fds[i].revents & POLLNVAL) {
        d.failed = true;
        d.fd->close();
        continue;
      }
      const ssize_t n = ::read(d.fd->get(), buffer, sizeof buffer);
      if (n > 0) {
        d.bytes->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        d.fd->close();
      } else if (errno != EINTR && errno != EAGAIN) {
        d.failed = true;
        d.fd->close();
      }
    }
  }
  for (Drain* d : drains) {
    if (d->failed) d->bytes->clear();
  }
}

bool starts_with_continuation_byte(std::string_view s) {
  return !s.empty() && (static_cast<unsigned char>(s.front()) & 0xC0) == 0x80;
}

// Removes one directory entry. Directories are opened relative to their parent's descriptor with
// O_NOFOLLOW, so a link swapped in at any moment is never entered, only unlinked.
void remove_entry(int parent, const char* name) {
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlinkat(parent, name, 0);
    return;
  }

  constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::openat(parent, name, flags);
  if (fd < 0 && errno == EACCES) {
    // A directory we may not read: give ourselves access, then try once more.
    ::fchmodat(parent, name, S_IRWXU, AT_SYMLINK_NOFOLLOW);
    fd = ::openat(parent, name, flags);
  }
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    // Replaced by something else since the look: remove that without looking inside.
    ::unlinkat(parent, name, 0);
    return;
  }
  if (fd >= 0) {
    struct stat opened;
    // Entries can only be removed from a directory we may write and search.
    if (::fstat(fd, &opened) == 0 && (opened.st_mode & S_IRWXU) != S_IRWXU) {
      ::fchmod(fd, opened.st_mode | S_IRWXU);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
      ::close(fd);
    } else {
      // Names first, removal after: the listing is not disturbed by our own unlinks.
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
      }
      for (const auto& child : names) remove_entry(::dirfd(dir.get()), child.c_str());
    }
  }
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

void prepare_process() {
  ::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> env_var(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

Finished run_captured(const Command& command) {
  const std::string program = resolve_program(command.program);
  std::vector<std::string> argv_strings;
  argv_strings.reserve(command.args.size() + 1);
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv = pointer_list(argv_strings);
  std::vector<std::string> env_strings = child_environment(command.env_overrides);
  std::vector<char*> envp = pointer_list(env_strings);

  Pipe in = open_pipe();
  Pipe out = open_pipe();
  Pipe err = open_pipe();

  SpawnActions actions;
  actions.dup2(in.read.get(), STDIN_FILENO);
  actions.dup2(out.write.get(), STDOUT_FILENO);
  actions.dup2(err.write.get(), STDERR_FILENO);
  if (command.working_dir) actions.chdir(*command.working_dir);

  pid_t pid = 0;
  const int rc =
      ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), envp.data());
  if (rc != 0) throw os_error(rc, "cannot start " + program);
  Child child(pid);

  // Only the child keeps these ends; with ours closed, its stdin is at end at once and our reads
  // end when it (and anything it started) closes its outputs.
  in.read.close();
  in.write.close();
  out.write.close();
  err.write.close();

  Finished finished;
  Drain out_drain{&out.read, &finished.out};
  Drain err_drain{&err.read, &finished.err};
  drain_both(out_drain, err_drain);
  finished.exit_code = child.wait();
  return finished;
}

std::uint32_t process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

unsigned processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

void set_current_thread_name(const std::string& name) {
  constexpr std::size_t limit = 15;
  std::string_view kept = name;
  if (kept.size() > limit) {
    std::size_t cut = limit;
    // Never split a character: back up to the start of the one that crosses the limit.
    while (cut > 0 && starts_with_continuation_byte(kept.substr(cut))) --cut;
    kept = kept.substr(0, cut);
  }
  ::pthread_setname_np(::pthread_self(), std::string(kept).c_str());
}

std::string backtrace_text() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  if (count <= 0) return {};
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  std::string result;
  for (int i = 0; i < count; ++i) {
    result += symbols.get()[i];
    result += '\n';
  }
  return result;
}

std::string make_temp_dir() {
  std::string base = "/tmp";
  if (auto tmpdir = env_var("TMPDIR"); tmpdir && !tmpdir->empty() && tmpdir->front() == '/') {
    base = *tmpdir;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.back() != '/') base += '/';
  std::string path = base + "golden_live-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    throw os_error(errno, "cannot create a temporary directory in " + base);
  }
  return path;
}

void remove_tree(const std::string& path) noexcept {
  try {
    remove_entry(AT_FDCWD, path.c_str());
  } catch (...) {
    // Only allocation can throw here; what is left stays behind, as with any other error.
  }
}

std::string join_path(std::string_view base, std::string_view rel) {
  std::string joined;
  joined.reserve(base.size() + 1 + rel.size());
  joined.append(base);
  joined += '/';
  joined.append(rel);
  return joined;
}

std::error_code write_stream(Stream stream, std::string_view bytes) {
  const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    if (n == 0) return std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

bool stdout_is_console() {
  return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::uint16_t> console_text_attributes() {
  return std::nullopt;
}

void set_console_text_attribute(std::uint16_t) {}

}  // namespace platform
