#pragma once
// The only door to the operating system. The suite and the harness call these functions and never
// an OS API directly; platform/posix/ and platform/windows/ implement them, one file per topic
// and mirrored, and the build chooses one of the two (what needs no OS call is shared, in
// platform/).
// Text crosses this interface as UTF-8. Failures that callers must report carry the OS's own
// description: they are thrown as std::system_error unless a signature says otherwise.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/byte_buffer.h"

namespace platform {

// ---- process set-up ---------------------------------------------------------------------------

// Called once at the start of main: a write to a closed pipe must become an error, not a signal.
// On Linux the process also becomes the subreaper of its descendants: one whose parent ends is
// re-parented to this process (and reaped by it) instead of leaving its reach.
void prepare_process();

// ---- environment ------------------------------------------------------------------------------

// A variable that is set to something that is not valid Unicode: invalid UTF-8 on POSIX, an
// unpaired surrogate on Windows.
struct NotText {
  bool operator==(const NotText&) const = default;
};

// An environment variable as it is set: its text, nullopt when it is unset, or NotText.
base::Result<std::optional<std::string>, NotText> read_env(const std::string& name);

// The text of an environment variable; nullopt when it is unset or not valid Unicode alike.
inline std::optional<std::string> env_var(const std::string& name) {
  return read_env(name).value_or(std::nullopt);
}

// ---- child processes --------------------------------------------------------------------------

// The environment children inherit: this process's, as it was when inherited_environment() was
// called. A run whose environment does not change reads it once and hands it to every command,
// which then only adds its overrides. Immutable; any number of commands and threads share one.
struct InheritedEnvironment;
std::shared_ptr<const InheritedEnvironment> inherited_environment();

struct Command {
  // Started directly, never through a shell. A relative path is resolved against the parent's
  // working directory, also when working_dir is set.
  std::string program;
  std::vector<std::string> args;  // argv[1..], each delivered verbatim
  // Applied on top of the complete inherited environment, replacing variables of the same name
  // (compared without regard to case on Windows).
  std::vector<std::pair<std::string, std::string>> env_overrides;
  std::optional<std::string> working_dir;  // unset: the parent's working directory
  // Written to the child's standard input while its outputs are read, then the input is closed.
  // Empty: the child reads end of input at once.
  std::string input{};
  // What the overrides apply to; unset: this process's environment when the child starts.
  std::shared_ptr<const InheritedEnvironment> inherited{};
};

struct Finished {
  std::int32_t exit_code = 0;  // -1 when the child ended without a code (killed by a signal)
  ByteBuffer out;              // every byte written to standard output
  ByteBuffer err;              // every byte written to standard error
  // This process ended the child, or stopped reading what it wrote, before it had finished by
  // itself (end_all_children, or its deadline): the exit code and the output are then not the
  // child's own.
  bool ended_early = false;
  // The deadline came first: the child was ended, with what it started, and `out` and `err` hold
  // what it wrote until then (ended_early is set too).
  bool timed_out = false;
};

// Starts the child with three pipes: standard input gets command.input and is then closed (the
// child reads end of input), standard output and standard error are drained concurrently to
// their ends, while the input is written, so that neither side waits for the other. Writing stops
// early, without an error, when the child closes its input or both outputs have ended. Throws
// std::system_error when the child cannot be started. A failure while draining a stream leaves
// that stream empty. The child starts with every signal at its default disposition and none
// blocked, in a process group of its own (on POSIX).
//
// Without a deadline it waits as long as the child (and whatever holds its outputs) takes. With
// one, a child whose outputs are still open then is ended with every process below it (POSIX:
// its process group and its descendants, also those that left the group; Windows: the job of
// this child), what is left in the pipes is read, and it returns with timed_out set, without
// waiting for outputs that a process beyond its reach still holds (Windows waits for those).
Finished run_captured(const Command& command,
                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Early end of a run: ends (kills) every child started by run_captured that is still running,
// with everything it started, and every one started after this call; their run_captured returns
// with ended_early set (a child killed here has exit code -1). On Linux every process below this
// one is ended, also one that left its child's process group or session, and run_captured stops
// reading at once, so a descendant that holds a child's output open cannot keep it waiting.
void end_all_children() noexcept;

// From this call on, the signals that would end the process from outside (on Linux SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM and the others whose default action ends
// a process, but not those of a fault such as SIGSEGV or SIGABRT; on Windows Ctrl-C, Ctrl-Break
// and closing the console) no longer end it at once: on_stop(signal_number) is called once, on a
// thread the platform owns. Later stop signals are ignored. A signal ignored or handled when this
// is called is left as it is. Call it at most once.
void watch_stop_signals(std::function<void(int)> on_stop);

// Ends the process as the given stop signal would have ended it by default.
[[noreturn]] void end_as_signal(int signal_number);

std::uint32_t process_id();

// Processors available to this process; 0 when that cannot be found.
unsigned processor_count();

// Runs body(context) on a new thread with the system's default stack and returns when it has
// ended. The start state lives on the caller's stack: unlike a std::thread, which frees its state
// on the new thread, a body that allocates nothing never makes the new thread set up (and tear
// down) a heap cache of its own. On failure the body has not run; the error is
// resource_unavailable_try_again when the system has no thread to spare.
using ThreadBody = void (*)(void* context) noexcept;
base::Result<void, std::error_code> run_on_new_thread(ThreadBody body, void* context);

// A thread that outlives the call that starts it. Its owner keeps it in place from start_thread
// until join_thread or detach_thread: the new thread reads body and context from here, so that
// starting it allocates nothing, as with run_on_new_thread.
struct OwnedThread {
  ThreadBody body = nullptr;
  void* context = nullptr;
  std::uint64_t handle = 0;  // the system's, from start_thread until joined or detached
};

// Runs thread.body(thread.context) on a new thread with the system's default stack. The errors
// are those of run_on_new_thread.
base::Result<void, std::error_code> start_thread(OwnedThread& thread);

// Waits for a started thread to end.
void join_thread(OwnedThread& thread);

// Lets a started thread run on unwatched; it must still find `thread` in place when it starts.
void detach_thread(OwnedThread& thread);

// Names the calling thread as far as the OS allows (Linux keeps 15 bytes).
void set_current_thread_name(std::string_view name);

// A few lines describing the calling thread's stack, or an empty text when unavailable.
std::string backtrace_text();

// ---- file system ------------------------------------------------------------------------------
// Paths are UTF-8 text. Failures carry the OS's own error code.

// The whole content of a regular file. It is opened without blocking, so a FIFO or a device never
// hangs the caller; anything but a regular file is an error (a directory: is_a_directory).
base::Result<std::string, std::error_code> read_file(const std::string& path);

// Creates the file or truncates it, then writes every byte.
base::Result<void, std::error_code> write_file(const std::string& path, std::string_view bytes);

// Writes a temporary file beside `path`, then renames it over `path`: a reader sees the old
// content or the new, never a part. The temporary file is named ".tmp-<process id>-<unique>";
// it is left behind only when the process ends before the rename (killed while writing).
base::Result<void, std::error_code> write_file_atomic(const std::string& path,
                                                      std::string_view bytes);

// A file written piece by piece under a temporary name beside `path` (named as write_file_atomic
// names it) and renamed over `path` by commit, so that a large file need not be held whole first:
// a reader sees the old content or the new, never a part. Move-only; dropped without a commit
// (an error on the way), it removes the temporary file.
class AtomicFile {
 public:
  static base::Result<AtomicFile, std::error_code> create(const std::string& path);

  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Writes every byte, or reports why not.
  base::Result<void, std::error_code> write(std::string_view bytes);
  // Closes the file and renames it over `path`; on failure the temporary file is removed. Once.
  base::Result<void, std::error_code> commit();

 private:
  AtomicFile(std::string path, std::string temp, std::intptr_t handle)
      : path_(std::move(path)), temp_(std::move(temp)), handle_(handle) {}
  void discard() noexcept;

  std::string path_;
  std::string temp_;           // the temporary file's path
  std::intptr_t handle_ = -1;  // the OS's handle; -1 when closed or moved from
};

// Removes the temporary files of write_file_atomic in `dir` whose process no longer runs, and
// returns their names. Those of running processes (this one included) are still being written.
base::Result<std::vector<std::string>, std::error_code> remove_stale_temp_files(
    const std::string& dir);

// A file open for writing, created or truncated when opened; each write reaches the OS at once
// (nothing is buffered here). Move-only; the destructor closes it.
class OutputFile {
 public:
  static base::Result<OutputFile, std::error_code> create(const std::string& path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Writes every byte, or reports why not.
  base::Result<void, std::error_code> write(std::string_view bytes);

 private:
  explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;  // the OS's handle; -1 when closed or moved from
};

// Creates the directory with any missing parents; an existing directory is fine.
base::Result<void, std::error_code> make_dirs(const std::string& path);

// Whether a final link is followed.
enum class Links { not_followed, followed };

// Whether anything exists at `path`. Not following a final link, a dangling link exists; following
// it, only an entry whose status can be queried through the link does (a dangling link or a loop
// of links is nothing).
base::Result<bool, std::error_code> path_exists(const std::string& path,
                                                Links links = Links::not_followed);

// One entry of a directory tree.
struct TreeEntry {
  enum class Kind { directory, file, link, other };
  std::string path;  // relative to the root listed, "/" between names
  Kind kind = Kind::other;
};

// Every entry below the directory `root`, depth first: a directory comes before what it holds,
// and the entries of one directory in the byte order of their names. Links (on Windows, reparse
// points) are listed as links and never followed. Fails when `root` or a directory in it cannot
// be read.
base::Result<std::vector<TreeEntry>, std::error_code> list_tree(const std::string& root);

// Whether `path` is a symbolic link (on Windows any reparse point, a junction too); nothing there
// is no link.
base::Result<bool, std::error_code> is_link(const std::string& path);

// The names of the entries of a directory, "." and ".." left out, in no particular order.
base::Result<std::vector<std::string>, std::error_code> directory_entries(const std::string& path);

// Removes one file or link (never a directory).
base::Result<void, std::error_code> remove_file(const std::string& path);

// What a copy may still write, counted in file sizes (a hole counts as much as data: a reader of
// the copy sees the whole size), and the regular files it left out to stay within that.
struct CopyAllowance {
  struct LeftOut {
    std::string path;    // relative to the directory copied into, "/" between names
    std::uint64_t size;  // its size in bytes when it was looked at
  };
  std::uint64_t bytes_left = 0;
  std::vector<LeftOut> left_out{};
};

// Why a copy stopped: the entry (relative to the directory copied into, "/" between names) and
// the OS's reason.
struct CopyFailure {
  std::string path;
  std::error_code code;
};

// A directory held open so that entries are made in it and nowhere else. Each entry is made
// relative to the open directory, one level at a time, and every level below is opened without
// following a link: a name taken by a link is refused with too_many_symbolic_link_levels, and a
// directory renamed or replaced by a link meanwhile cannot send a write elsewhere. Names are single
// components. Move-only; the destructor closes it.
class OpenDirectory {
 public:
  // Creates `path` with any missing parents and opens it; links on the way, a final one included,
  // are followed (the caller named the place).
  static base::Result<OpenDirectory, std::error_code> make(const std::string& path);

  // Declaring the moves leaves no copy.
  OpenDirectory(OpenDirectory&& other) noexcept;
  OpenDirectory& operator=(OpenDirectory&& other) noexcept;
  ~OpenDirectory();

  // Creates the directory `name` in this one, or takes the directory already there, and opens it.
  base::Result<OpenDirectory, std::error_code> make_dir(std::string_view name) const;

  // Creates the file `name` and writes every byte; a name already taken is refused (file_exists,
  // or too_many_symbolic_link_levels for a link).
  base::Result<void, std::error_code> write_new_file(std::string_view name,
                                                     std::string_view bytes) const;

  // Copies the tree at `from` to the new entry `name`: directories, regular files, links as links
  // (never followed) and FIFOs made anew; sockets and devices are left out. Holes of a sparse file
  // stay holes where the system tells where they are (POSIX; Windows copies every byte). A regular
  // file whose size is more than the allowance has left is left out whole and noted there; the
  // others' sizes are taken from it. Stops at the first entry it cannot copy.
  base::Result<void, CopyFailure> copy_tree(std::string_view name, const std::string& from,
                                            CopyAllowance& allowance) const;

 private:
  OpenDirectory(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;  // the OS's handle; -1 when closed or moved from
  std::string path_;      // Windows: entries are made by path below the held handle; POSIX: empty
};

// Removes a directory tree, or a single file or link. Links are removed, never followed, so
// nothing outside the tree is touched. Read-only and unreadable directories inside the tree are
// made writable first. A path that does not exist is success.
base::Result<void, std::error_code> remove_tree(const std::string& path);

// base + separator + rel, the separator being "/" on POSIX and "\" on Windows; rel may itself
// contain forward slashes.
std::string join_path(std::string_view base, std::string_view rel);

// `path` made absolute against the working directory. On POSIX an absolute path is returned
// unchanged; on Windows the result is in the system's form ("\\" between names, "." and ".."
// folded).
base::Result<std::string, std::error_code> absolute_path(const std::string& path);

// Absolute path of the running program; empty when unknown.
std::string executable_path();

// This machine's name; empty when unknown.
std::string host_name();

// A new empty directory with a unique name, owned: the destructor removes it with everything in
// it (errors ignored there; call remove() to learn them). Move-only.
class TempDir {
 public:
  // Creates `<parent>/<prefix><unique>`; an empty parent means the system's temporary directory
  // (TMPDIR when it is an absolute path, else /tmp, on POSIX). Concurrent calls never get the
  // same directory.
  static base::Result<TempDir, std::error_code> create(std::string_view prefix,
                                                       std::string_view parent = {});

  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&& other) noexcept;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::string& path() const { return path_; }
  std::string join(std::string_view rel) const { return join_path(path_, rel); }
  // Removes the tree now and reports why it could not; afterwards the object owns nothing.
  base::Result<void, std::error_code> remove();

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;  // empty: owns nothing
};

// ---- standard streams and console -------------------------------------------------------------

enum class Stream { out, err };

// Writes every byte to the process's standard output or error, unbuffered.
base::Result<void, std::error_code> write_stream(Stream stream, std::string_view bytes);

// True when standard output is an interactive console (a terminal).
bool stdout_is_console();

// The current text attributes of the standard-output console screen buffer; nullopt where there
// is none (always on POSIX).
std::optional<std::uint16_t> console_text_attributes();

// Sets the text attribute of the standard-output console; failures are ignored.
void set_console_text_attribute(std::uint16_t attribute);

}  // namespace platform
