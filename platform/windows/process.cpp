// Windows only: starting a child process with three pipes, collecting what it writes, and
// ending every child early. platform/posix/ mirrors it.

#include <process.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cwctype>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "windows/command_line.h"
#include "windows/error.h"
#include "windows/handle.h"
#include "windows/paths.h"
#include "windows/wide.h"

namespace platform {

struct InheritedEnvironment {
  std::vector<std::u16string> sorted;  // as sorted_environment orders them
};

namespace {

using win::UniqueHandle;

[[noreturn]] void fail(DWORD code) {
  throw std::system_error(win::windows_error(code));
}

// Text for the child: a NUL would cut it short and invalid UTF-8 has no UTF-16 form.
std::wstring child_text(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) fail(ERROR_INVALID_PARAMETER);
  std::optional<std::wstring> wide = win::to_wide(utf8);
  if (!wide) fail(ERROR_NO_UNICODE_TRANSLATION);
  return *wide;
}

// What a child's overrides apply to: this process's entries, sorted as the block keeps them.
std::vector<std::u16string> environment_entries() {
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) win::throw_last_error();
  const std::u16string inherited_block(
      strings, strings + [&] {
        std::size_t n = 0;
        while (strings[n] != L'\0' || strings[n + 1] != L'\0') ++n;
        return n + 2;
      }());
  FreeEnvironmentStringsW(strings);
  return win::sorted_environment(win::split_environment_block(inherited_block.c_str()));
}

std::wstring environment_block(const InheritedEnvironment& inherited, const Command& command) {
  std::vector<std::pair<std::u16string, std::u16string>> overrides;
  overrides.reserve(command.env_overrides.size());
  for (const auto& [name, value] : command.env_overrides) {
    std::u16string wide_name = win::to_u16(child_text(name));
    if (!win::is_valid_env_name(wide_name)) fail(ERROR_INVALID_PARAMETER);
    overrides.emplace_back(std::move(wide_name), win::to_u16(child_text(value)));
  }
  const std::u16string block = win::build_environment_block(inherited.sorted, overrides);
  return std::wstring(block.begin(), block.end());
}

// CreateProcessW starts a batch file through cmd.exe, which reads the command line by its own
// rules (% and & among them), so arguments would no longer arrive verbatim and could run
// commands. Such a program cannot be started without a shell and is refused.
bool is_batch_file(std::wstring_view path) {
  const std::size_t dot = path.find_last_of(L".\\/");
  if (dot == std::wstring_view::npos || path[dot] != L'.') return false;
  std::wstring extension(path.substr(dot + 1));
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L"bat" || extension == L"cmd";
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// Both ends start non-inheritable; only the child's end is made inheritable, and the handle list
// below restricts inheritance to this one child, so concurrent starts never leak into each other.
Pipe make_pipe() {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &attributes, 1 << 16)) win::throw_last_error();
  return {UniqueHandle(read), UniqueHandle(write)};
}

void make_inheritable(HANDLE handle) {
  if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    win::throw_last_error();
  }
}

// A process-thread attribute list holding only PROC_THREAD_ATTRIBUTE_HANDLE_LIST. The handle
// array must outlive the list.
class HandleListAttribute {
 public:
  HandleListAttribute(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) win::throw_last_error();
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(list_);
      fail(error);
    }
  }
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  ~HandleListAttribute() { DeleteProcThreadAttributeList(list_); }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads to the end of the pipe, straight into the buffer's free space. ERROR_BROKEN_PIPE is the
// normal end; any other failure (or running out of memory) leaves the stream empty. A read of
// zero bytes is not the end: the child may write zero bytes.
void drain(HANDLE pipe, ByteBuffer& bytes) noexcept {
  try {
    for (;;) {
      // Whatever room the buffer has, grown only when less than a page is left.
      const std::span<char> space = bytes.spare(4096);
      DWORD got = 0;
      if (!ReadFile(pipe, space.data(),
                    static_cast<DWORD>(std::min<std::size_t>(space.size(), 1u << 30)), &got,
                    nullptr)) {
        if (GetLastError() != ERROR_BROKEN_PIPE) bytes.clear();
        return;
      }
      bytes.commit(got);
    }
  } catch (...) {
    bytes.clear();
  }
}

// Writes the child's standard input on a thread of its own, while the outputs are read, then
// closes it: the child reads end of input. A failed write (the child closed its input or ended)
// stops it; so does `stop`, set once both outputs have ended, with the write under way cancelled.
struct Feed {
  UniqueHandle pipe;
  std::string_view left;
  std::atomic<bool> stop{false};
};

unsigned __stdcall feed_input(void* context) {
  Feed& feed = *static_cast<Feed*>(context);
  while (!feed.left.empty() && !feed.stop.load()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(feed.left.size(), 1u << 16));
    if (!WriteFile(feed.pipe.get(), feed.left.data(), chunk, &wrote, nullptr)) break;
    feed.left.remove_prefix(wrote);
  }
  feed.pipe.reset();
  return 0;
}

// Ends the writing of the input once the outputs have ended: a write that waits for a reader
// that never reads (a process left holding the input) is cancelled until the thread has ended.
void stop_feeding(Feed& feed, HANDLE thread) {
  feed.stop.store(true);
  while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
    CancelSynchronousIo(thread);
    if (WaitForSingleObject(thread, 10) != WAIT_TIMEOUT) break;
  }
}

// The exit code of a child ended early; read back as -1, the code of a killed child.
constexpr UINT killed_exit_code = 0xFFFFFFFF;

// Every child of run_captured runs in one job object, with everything it starts, so that
// end_all_children can end them all at once. The job and the flag belong to the process.
struct Children {
  std::mutex mutex;
  HANDLE job = nullptr;  // made with the first child; lives as long as the process
  bool ending = false;   // set by end_all_children: children started from now on end at once
};

Children& children() {
  static Children instance;
  return instance;
}

HANDLE make_job() {
  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  // A program that asks to start a process outside its job may: it would do so when run by hand.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

// Puts the suspended child into the job, and into `own` (a job of this child alone, nested in
// the run's) when given, then lets it run, unless the run is ending. Returns whether the child is
// in `own`.
bool start_in_job(HANDLE process, HANDLE thread, HANDLE own) {
  Children& all = children();
  const std::lock_guard lock(all.mutex);
  if (all.job == nullptr) all.job = make_job();
  // Where no job can be had (a system without nested jobs, inside a job of someone else's), the
  // child runs as it would have without one; only end_all_children cannot reach it.
  if (all.job != nullptr) AssignProcessToJobObject(all.job, process);
  const bool in_own = own != nullptr && AssignProcessToJobObject(own, process);
  if (all.ending) {
    TerminateProcess(process, killed_exit_code);
    return in_own;
  }
  ResumeThread(thread);
  return in_own;
}

// Counts the ends of the two drains, for a caller that waits for them until a deadline.
class DrainsEnded {
 public:
  void one_ended() {
    {
      const std::lock_guard lock(mutex_);
      ++ended_;
    }
    changed_.notify_all();
  }
  // True when both ended before the deadline.
  bool wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [this] { return ended_ == 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
};

}  // namespace

std::shared_ptr<const InheritedEnvironment> inherited_environment() {
  return std::make_shared<const InheritedEnvironment>(InheritedEnvironment{environment_entries()});
}

Finished run_captured(const Command& command,
                      std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (command.program.find('"') != std::string::npos) fail(ERROR_INVALID_NAME);
  // The program is resolved against our own working directory, never the child's.
  auto full = win::full_path(child_text(command.program));
  if (!full) throw std::system_error(full.error());
  const std::wstring& application = *full;
  if (is_batch_file(application)) fail(ERROR_BAD_EXE_FORMAT);
  std::wstring command_line = child_text(win::build_command_line(command.program, command.args));
  std::wstring environment =
      environment_block(command.inherited ? *command.inherited : *inherited_environment(), command);
  std::optional<std::wstring> working_dir;
  if (command.working_dir) working_dir = child_text(*command.working_dir);

  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  HANDLE child_ends[] = {in.read.get(), out.write.get(), err.write.get()};
  for (HANDLE handle : child_ends) make_inheritable(handle);
  const HandleListAttribute handle_list(child_ends, std::size(child_ends));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = handle_list.get();

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED,
                      environment.data(), working_dir ? working_dir->c_str() : nullptr,
                      &startup.StartupInfo, &info)) {
    win::throw_last_error();
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  // A deadline ends the child with what it started: a job of its own holds them.
  const UniqueHandle own_job(deadline ? make_job() : nullptr);
  const bool in_own_job = start_in_job(process.get(), thread.get(), own_job.get());

  // The child holds its own copies now. Ours must go so that each output pipe ends when the
  // child (and whatever it started) is done with it; closing the input gives it end of input,
  // once the input is written.
  in.read.reset();
  out.write.reset();
  err.write.reset();
  Feed feed{std::move(in.write), command.input};
  UniqueHandle feeder;
  if (!command.input.empty()) {
    feeder.reset(
        reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, feed_input, &feed, 0, nullptr)));
    if (!feeder) fail(ERROR_NOT_ENOUGH_MEMORY);
  } else {
    feed.pipe.reset();
  }

  Finished finished;
  if (!deadline) {
    std::jthread err_reader([&] { drain(err.read.get(), finished.err); });
    drain(out.read.get(), finished.out);
  } else {
    DrainsEnded ended;
    std::jthread out_reader([&] {
      drain(out.read.get(), finished.out);
      ended.one_ended();
    });
    std::jthread err_reader([&] {
      drain(err.read.get(), finished.err);
      ended.one_ended();
    });
    if (!ended.wait_until(*deadline)) {
      // Its time is up. The readers end when the pipes do, once their writers are gone.
      finished.timed_out = true;
      if (in_own_job) {
        TerminateJobObject(own_job.get(), killed_exit_code);
      } else {
        TerminateProcess(process.get(), killed_exit_code);
      }
    }
  }
  if (feeder) stop_feeding(feed, feeder.get());
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) win::throw_last_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) win::throw_last_error();
  finished.exit_code = static_cast<std::int32_t>(code);  // bit for bit: 0xC0000005 is negative
  // An early end that came before the child was waited for may have cut it short.
  {
    Children& all = children();
    const std::lock_guard lock(all.mutex);
    finished.ended_early = finished.timed_out || all.ending;
  }
  return finished;
}

void end_all_children() noexcept {
  Children& all = children();
  const std::lock_guard lock(all.mutex);
  all.ending = true;
  if (all.job != nullptr) TerminateJobObject(all.job, killed_exit_code);
}

}  // namespace platform
