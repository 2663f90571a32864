/*
 * Implements process checks, the own process id and the output mode once for Windows and once for
 * POSIX. Both versions of process_running check the range before narrowing the pid, since a
 * cut-off value could name a different process.
 */
#include "system.h"

#include <cstdio>
#include <limits>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace kelda {

#ifdef _WIN32

bool process_running(std::int64_t pid) {
  // 0 is the idle process, never an agent.
  if (pid <= 0 || pid > std::numeric_limits<DWORD>::max()) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

std::int64_t current_process_id() {
  return static_cast<std::int64_t>(GetCurrentProcessId());
}

void use_binary_stdout() {
  // Text already buffered is written out under the old mode before the switch.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

#else

bool process_running(std::int64_t pid) {
  // kill() reads 0 and negative ids as process groups, so they must never reach it.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists but
  // belongs to someone else.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::int64_t current_process_id() {
  return static_cast<std::int64_t>(getpid());
}

void use_binary_stdout() {}

#endif

}  // namespace kelda
