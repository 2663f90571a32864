// Child processes on POSIX: start, capture, wait, and the early end of all of them. Only POSIX
// code belongs here; platform/windows/ mirrors it.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string_view>

#include "platform/platform.h"
#include "posix/descendants.h"
#include "posix/fd.h"

extern char** environ;

namespace platform {

struct InheritedEnvironment {
  std::vector<std::string> entries;     // "NAME=value", in environ's order
  std::vector<std::size_t> name_sizes;  // where each entry's "=" is (npos: nowhere)
};

namespace {

std::system_error os_error(int code, const std::string& what) {
  return std::system_error(code, std::system_category(), what);
}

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

// Relative program paths name files seen from the parent, whatever directory the child starts in.
std::string resolve_program(const std::string& program) {
  if (program.empty() || program.front() == '/') return program;
  auto absolute = absolute_path(program);
  if (!absolute) throw std::system_error(absolute.error(), "cannot read the working directory");
  return *std::move(absolute);
}

// Copies of this process's "NAME=value" entries, in their own order.
InheritedEnvironment environment_entries() {
  InheritedEnvironment inherited;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    inherited.entries.emplace_back(text);
    inherited.name_sizes.push_back(text.find('='));
  }
  return inherited;
}

// The child's environment: the inherited entries in their own order, each override replacing the
// entries of its name or appended when there is none. Only the overrides are built here; the
// pointers into `inherited` and `added` stay valid while both live.
std::vector<char*> child_environment(
    const InheritedEnvironment& inherited,
    const std::vector<std::pair<std::string, std::string>>& overrides,
    std::vector<std::string>& added) {
  const std::size_t inherited_count = inherited.entries.size();
  std::vector<char*> pointers;
  pointers.reserve(inherited_count + overrides.size() + 1);
  // execve and posix_spawn take the array as non-const but never write through it.
  for (const std::string& entry : inherited.entries) {
    pointers.push_back(const_cast<char*>(entry.c_str()));
  }
  added.reserve(overrides.size());
  for (const auto& [name, value] : overrides) {
    std::string& entry = added.emplace_back();
    entry.reserve(name.size() + 1 + value.size());
    entry.append(name).append(1, '=').append(value);
    bool replaced = false;
    for (std::size_t i = 0; i < inherited_count; ++i) {
      if (inherited.name_sizes[i] == name.size() &&
          std::memcmp(inherited.entries[i].data(), name.data(), name.size()) == 0) {
        pointers[i] = entry.data();
        replaced = true;
      }
    }
    // An earlier override of the same name that was appended.
    for (std::size_t i = inherited_count; i < pointers.size(); ++i) {
      if (std::strncmp(pointers[i], name.c_str(), name.size()) == 0 &&
          pointers[i][name.size()] == '=') {
        pointers[i] = entry.data();
        replaced = true;
      }
    }
    if (!replaced) pointers.push_back(entry.data());
  }
  pointers.push_back(nullptr);
  return pointers;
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

// Every child started by run_captured and not yet reaped, so that an early end of the run can
// end them all. Process-wide because the children belong to the process.
struct LiveChildren {
  std::mutex mutex;
  std::set<pid_t> pids;
  bool ending = false;  // set by end_all_children: children started later are ended at once
  // Held shared while a child of run_captured is not registered but is, or may be, a child of
  // this process (from its start until it is registered, and from its unregistering until it is
  // reaped); held exclusively by the reaping of orphans, which must never reap one of those.
  std::shared_mutex unregistered;
  // Readable once the run is ending: it stops every drain, whoever holds the pipes open. Never
  // read, so it stays readable.
  Fd ending_signal{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
};

LiveChildren& live_children() {
  static LiveChildren children;
  return children;
}

bool run_is_ending() {
  LiveChildren& live = live_children();
  const std::lock_guard lock(live.mutex);
  return live.ending;
}

// Ends a child and everything it started: it leads a process group of its own, which its own
// children join unless they leave it. The child itself is signalled too, should it have left.
void kill_child(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

// Ends a child whose time ran out, with every process below it: those that left its group too.
// They are found before the child goes, since its children then move to this process.
void end_child_tree(pid_t pid) noexcept {
  std::vector<ProcessEntry> below;
  try {
    below = descendants(pid, process_table());
  } catch (...) {
    // Out of memory for the walk: the group is ended all the same.
  }
  kill_child(pid);
  for (const ProcessEntry& entry : below) {
    if (!entry.ended) ::kill(entry.pid, SIGKILL);
  }
}

// Reaps a child of this process that has ended, unless run_captured waits for it: an orphan
// below our children, re-parented to this process as their subreaper (see prepare_process).
// Returns false for a child of run_captured.
bool reap_orphan(pid_t pid) noexcept {
  LiveChildren& live = live_children();
  const std::unique_lock no_unregistered(live.unregistered);
  {
    const std::lock_guard lock(live.mutex);
    if (live.pids.contains(pid)) return false;
  }
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
  return true;
}

// Reaps the orphans that have ended, as far as the system shows them one at a time: one hidden
// behind an ended child of run_captured waits for a later call. Almost always there is no ended
// child at all, which one call says.
void reap_ended_orphans() noexcept {
  for (int reaped = 0; reaped < 64; ++reaped) {
    siginfo_t peek{};
    if (::waitid(P_ALL, 0, &peek, WEXITED | WNOHANG | WNOWAIT) != 0 || peek.si_pid == 0) return;
    if (!reap_orphan(peek.si_pid)) return;
  }
}

// How long an early end waits for the processes it killed to exit, so that it can reap them.
constexpr std::chrono::seconds kEndDescendantsLimit{2};

// Kills every process below this one, also those that left their child's process group or
// session, until none is left or the limit has passed, then reaps the orphans among them.
// Killing a process re-parents its children to this process, and a process may start another
// while the walk goes on: hence the rounds.
void end_descendants() noexcept {
  const auto give_up = std::chrono::steady_clock::now() + kEndDescendantsLimit;
  try {
    const pid_t self = ::getpid();
    for (;;) {
      const std::vector<ProcessEntry> below = descendants(self, process_table());
      std::vector<pid_t> running;
      for (const ProcessEntry& entry : below) {
        if (!entry.ended) running.push_back(entry.pid);
      }
      if (running.empty() || std::chrono::steady_clock::now() >= give_up) {
        for (const ProcessEntry& entry : below) {
          if (entry.ended && entry.parent == self) reap_orphan(entry.pid);
        }
        break;
      }
      for (const pid_t pid : running) ::kill(pid, SIGKILL);
      wait_for_exit(running, give_up);
    }
  } catch (...) {
    // Out of memory for the walk: the children of run_captured have been ended all the same.
  }
}

// Reaps the child on every path. Should the caller unwind before the child was waited for, the
// child is killed first so that the wait cannot hang. The child stays registered until it has
// ended but is not yet reaped, so its id (and its group's) cannot be reused while it may still be
// signalled. Constructed while `unregistered` is held shared.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {
    LiveChildren& live = live_children();
    const std::lock_guard lock(live.mutex);
    if (live.ending) kill_child(pid_);
    live.pids.insert(pid_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill_child(pid_);
      wait();
    }
  }

  // Ends the child and everything below it (its time ran out); wait() still reaps it.
  void end_tree() noexcept {
    if (pid_ > 0) end_child_tree(pid_);
  }

  std::int32_t wait() {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    LiveChildren& live = live_children();
    const std::shared_lock unregistered(live.unregistered);
    {
      const std::lock_guard lock(live.mutex);
      live.pids.erase(pid_);
    }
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

// The child's start: every signal at its default disposition and none blocked, whatever this
// process ignores or blocks (a shell pipeline in the child must see SIGPIPE as usual), and a
// process group of its own so that an early end reaches its descendants too.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    check(::posix_spawnattr_init(&attr_));
    sigset_t all;
    sigset_t none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    check(::posix_spawnattr_setsigdefault(&attr_, &all));
    check(::posix_spawnattr_setsigmask(&attr_, &none));
    check(::posix_spawnattr_setpgroup(&attr_, 0));
    check(::posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attr_); }
  const posix_spawnattr_t* get() const { return &attr_; }

 private:
  static void check(int rc) {
    if (rc != 0) throw os_error(rc, "cannot prepare a child process");
  }
  posix_spawnattr_t attr_;
};

struct Drain {
  Fd* fd;
  ByteBuffer* bytes;
  bool failed = false;
};

// The child's standard input being written: what is left of it, and the pipe's end (non-blocking).
struct Feed {
  Fd* fd;
  std::string_view left;
};

// Each read lands straight in the buffer's free space, grown only when less than this is left.
constexpr std::size_t kLeastRead = 4096;

// Writes what the pipe takes now; closes it when all is written or the child will read no more.
void write_some(Feed& feed) {
  const ssize_t n =
      ::write(feed.fd->get(), feed.left.data(), std::min<std::size_t>(feed.left.size(), 1 << 16));
  if (n >= 0) {
    feed.left.remove_prefix(static_cast<std::size_t>(n));
    if (feed.left.empty()) feed.fd->close();
  } else if (errno != EINTR && errno != EAGAIN) {
    feed.fd->close();  // EPIPE: the child closed its input, which is its right
  }
}

// A write to a pipe whose reader is gone raises SIGPIPE, which ends a process that does not
// ignore it (prepare_process makes the suite ignore it; a test program may not). Held back on this
// thread while the input is written; one raised meanwhile is taken off again.
class SigpipeHeld {
 public:
  SigpipeHeld() {
    ::sigemptyset(&pipe_);
    ::sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    sigset_t pending;
    ::sigpending(&pending);
    was_pending_ = ::sigismember(&pending, SIGPIPE) == 1;
  }
  SigpipeHeld(const SigpipeHeld&) = delete;
  SigpipeHeld& operator=(const SigpipeHeld&) = delete;
  ~SigpipeHeld() {
    sigset_t pending;
    ::sigpending(&pending);
    if (!was_pending_ && ::sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }

 private:
  sigset_t pipe_;
  sigset_t before_;
  bool was_pending_ = false;
};

using Deadline = std::chrono::steady_clock::time_point;

// One read from a stream that poll found ready (`revents`), straight into the buffer's free
// space; the stream is closed at its end or on a failure.
void read_ready(Drain& d, short revents) {
  if (revents & POLLNVAL) {
    d.failed = true;
    d.fd->close();
    return;
  }
  const std::span<char> space = d.bytes->spare(kLeastRead);
  const ssize_t n = ::read(d.fd->get(), space.data(), space.size());
  if (n > 0) {
    d.bytes->commit(static_cast<std::size_t>(n));
  } else if (n == 0) {
    d.fd->close();
  } else if (errno != EINTR && errno != EAGAIN) {
    d.failed = true;
    d.fd->close();
  }
}

// How long poll may wait: until the deadline, rounded up, or without a limit (-1).
int poll_timeout(const std::optional<Deadline>& deadline) {
  if (!deadline) return -1;
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
}

// Reads both streams to their ends at once, so that neither pipe fills up and stalls the child,
// and meanwhile writes its input. Once both outputs have ended, input not yet written is dropped.
// Once the run is ending (`ending` readable) it stops where it is: what the child wrote no longer
// counts, and a process that escaped the early end may hold the pipes open for ever. Returns
// false when the deadline came first.
bool drain_both(Drain& out, Drain& err, Feed& in, int ending,
                const std::optional<Deadline>& deadline) {
  Drain* drains[2] = {&out, &err};
  while (out.fd->get() >= 0 || err.fd->get() >= 0) {
    pollfd fds[4];
    nfds_t count = 0;
    Drain* polled[2];
    for (Drain* d : drains) {
      if (d->fd->get() < 0) continue;
      fds[count] = pollfd{d->fd->get(), POLLIN, 0};
      polled[count++] = d;
    }
    fds[count] = pollfd{in.fd->get(), POLLOUT, 0};  // a negative descriptor is left out by poll
    fds[count + 1] = pollfd{ending, POLLIN, 0};
    const int ready = ::poll(fds, count + 2, poll_timeout(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      for (nfds_t i = 0; i < count; ++i) {
        polled[i]->failed = true;
        polled[i]->fd->close();
      }
      break;
    }
    if (ready == 0 && std::chrono::steady_clock::now() >= *deadline) return false;
    if (fds[count + 1].revents != 0) {
      if (run_is_ending()) {
        for (Drain* d : drains) d->fd->close();
        break;
      }
      // A copy of this process (forked without exec) ended its own run: it shares the
      // descriptor, but this run goes on.
      ending = -1;
    }
    if (fds[count].revents != 0) write_some(in);
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents != 0) read_ready(*polled[i], fds[i].revents);
    }
  }
  in.fd->close();
  for (Drain* d : drains) {
    if (d->failed) d->bytes->clear();
  }
  return true;
}

// Once the child's time is up: what the pipes hold, read without waiting, then they are closed.
// The reads are bounded, since a process beyond reach may go on writing.
void read_what_is_left(Drain& out, Drain& err) {
  for (Drain* d : {&out, &err}) {
    for (int reads = 0; reads < 64 && d->fd->valid(); ++reads) {
      pollfd fd{d->fd->get(), POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0) break;
      read_ready(*d, fd.revents);
    }
    d->fd->close();
    if (d->failed) d->bytes->clear();
  }
}

}  // namespace

std::shared_ptr<const InheritedEnvironment> inherited_environment() {
  return std::make_shared<const InheritedEnvironment>(environment_entries());
}

Finished run_captured(const Command& command, std::optional<Deadline> deadline) {
  // A child asked for after an early end is never started: it would otherwise run (and may
  // write) until it is registered and killed.
  if (run_is_ending()) {
    Finished ended;
    ended.exit_code = -1;
    ended.ended_early = true;
    return ended;
  }
  const std::string program = resolve_program(command.program);
  std::vector<std::string> argv_strings;
  argv_strings.reserve(command.args.size() + 1);
  argv_strings.push_back(program);
  argv_strings.insert(argv_strings.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv = pointer_list(argv_strings);
  const std::shared_ptr<const InheritedEnvironment> inherited =
      command.inherited ? command.inherited : inherited_environment();
  std::vector<std::string> added;
  std::vector<char*> envp = child_environment(*inherited, command.env_overrides, added);

  Pipe in = open_pipe();
  Pipe out = open_pipe();
  Pipe err = open_pipe();

  SpawnActions actions;
  actions.dup2(in.read.get(), STDIN_FILENO);
  actions.dup2(out.write.get(), STDOUT_FILENO);
  actions.dup2(err.write.get(), STDERR_FILENO);
  if (command.working_dir) actions.chdir(*command.working_dir);

  LiveChildren& live = live_children();
  const SpawnAttributes attributes;
  std::optional<Child> child;
  {
    const std::shared_lock unregistered(live.unregistered);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                 argv.data(), envp.data());
    if (rc != 0) throw os_error(rc, "cannot start " + program);
    child.emplace(pid);
  }

  // Only the child keeps these ends; with ours closed, its stdin is at end once the input is
  // written (at once when there is none), and our reads end when it (and anything it started)
  // closes its outputs.
  in.read.close();
  out.write.close();
  err.write.close();
  std::optional<SigpipeHeld> sigpipe_held;
  if (command.input.empty()) {
    in.write.close();
  } else {
    sigpipe_held.emplace();
    ::fcntl(in.write.get(), F_SETFL, ::fcntl(in.write.get(), F_GETFL) | O_NONBLOCK);
  }

  Finished finished;
  Drain out_drain{&out.read, &finished.out};
  Drain err_drain{&err.read, &finished.err};
  Feed feed{&in.write, command.input};
  if (!drain_both(out_drain, err_drain, feed, live.ending_signal.get(), deadline)) {
    in.write.close();
    // Its time is up: what it wrote until now is what it wrote. Nothing waits for the pipes'
    // ends, which a process that escaped the end could hold open.
    finished.timed_out = true;
    child->end_tree();
    read_what_is_left(out_drain, err_drain);
  }
  finished.exit_code = child->wait();
  // An early end that came before the child was waited for may have cut it short.
  finished.ended_early = finished.timed_out || run_is_ending();
  reap_ended_orphans();
  return finished;
}

void end_all_children() noexcept {
  LiveChildren& live = live_children();
  {
    const std::lock_guard lock(live.mutex);
    live.ending = true;
    for (const pid_t pid : live.pids) kill_child(pid);
  }
  end_descendants();
  const std::uint64_t one = 1;
  if (live.ending_signal.valid()) (void)!::write(live.ending_signal.get(), &one, sizeof one);
}

}  // namespace platform
