// What running code on a thread of its own does the same way on every OS; starting and joining
// are in posix/thread.cpp and windows/thread.cpp.

#include "platform/platform.h"

namespace platform {

base::Result<void, std::error_code> run_on_new_thread(ThreadBody body, void* context) {
  OwnedThread thread{body, context};
  if (auto started = start_thread(thread); !started) return started;
  join_thread(thread);
  return {};
}

}  // namespace platform
