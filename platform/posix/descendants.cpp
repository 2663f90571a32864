// The processes below this one, read from /proc, and waiting for processes to exit through
// process descriptors. Only POSIX (Linux) code belongs here.

#include "posix/descendants.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "posix/fd.h"

namespace platform {
namespace {

// A directory name of /proc that is a process id.
bool parse_pid(const char* name, pid_t& pid) {
  if (*name < '1' || *name > '9') return false;
  char* end = nullptr;
  const long value = std::strtol(name, &end, 10);
  if (*end != '\0' || value <= 0) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

// "pid (name) state parent ...": the name may hold spaces and parentheses, so the fields after
// it are found from its last ')'.
bool read_entry(pid_t pid, ProcessEntry& entry) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  char line[512];
  ssize_t n;
  do {
    n = ::read(fd.get(), line, sizeof line - 1);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  line[n] = '\0';
  const char* name_end = std::strrchr(line, ')');
  if (name_end == nullptr || name_end[1] != ' ' || name_end[2] == '\0') return false;
  const char state = name_end[2];
  char* end = nullptr;
  const long parent = std::strtol(name_end + 3, &end, 10);
  if (end == name_end + 3) return false;
  entry = {pid, static_cast<pid_t>(parent), state == 'Z' || state == 'X'};
  return true;
}

}  // namespace

std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> table;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return table;
  while (const dirent* item = ::readdir(proc)) {
    pid_t pid = 0;
    ProcessEntry entry;
    if (parse_pid(item->d_name, pid) && read_entry(pid, entry)) table.push_back(entry);
  }
  ::closedir(proc);
  return table;
}

std::vector<ProcessEntry> descendants(pid_t root, const std::vector<ProcessEntry>& table) {
  std::multimap<pid_t, const ProcessEntry*> children;
  for (const ProcessEntry& entry : table) children.emplace(entry.parent, &entry);
  std::vector<ProcessEntry> found;
  // Breadth first: `found` is the queue. The table is read over time, so a reused id could make
  // a loop; each process is taken once.
  std::set<pid_t> seen{root};
  const auto add_children = [&](pid_t parent) {
    const auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      if (seen.insert(it->second->pid).second) found.push_back(*it->second);
    }
  };
  add_children(root);
  for (std::size_t next = 0; next < found.size(); ++next) add_children(found[next].pid);
  return found;
}

void wait_for_exit(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline) {
  // A process descriptor becomes readable when its process exits, child or not.
  std::vector<Fd> owned;
  std::vector<pollfd> watched;
  for (const pid_t pid : pids) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;
    owned.emplace_back(fd);
    watched.push_back({fd, POLLIN, 0});
  }
  while (!watched.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) return;
    std::erase_if(watched, [](const pollfd& p) { return p.revents != 0; });
  }
}

}  // namespace platform
