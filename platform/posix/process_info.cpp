// Facts about this process and its threads on POSIX. Only POSIX code belongs here;
// platform/windows/ mirrors it.

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/platform.h"

namespace platform {
namespace {

bool starts_with_continuation_byte(std::string_view s) {
  return !s.empty() && (static_cast<unsigned char>(s.front()) & 0xC0) == 0x80;
}

}  // namespace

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

void set_current_thread_name(std::string_view name) {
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

}  // namespace platform
