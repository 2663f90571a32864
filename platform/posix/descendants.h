#pragma once
// The processes below this one as /proc shows them, and waiting for processes to exit. Only
// POSIX (Linux) code belongs here; on Windows a job object holds a child's descendants instead.

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace platform {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  bool ended = false;  // exited and not yet reaped (a zombie): nothing left to signal
};

// Every process /proc lists at this moment; one that vanishes while the list is read is left
// out. Empty when /proc cannot be read.
std::vector<ProcessEntry> process_table();

// The processes below `root` in the table, at any depth, ended ones included.
std::vector<ProcessEntry> descendants(pid_t root, const std::vector<ProcessEntry>& table);

// Returns when each of the processes has exited, or at the deadline. Processes that cannot be
// watched (already gone, or a kernel without process descriptors) are not waited for.
void wait_for_exit(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline);

}  // namespace platform
