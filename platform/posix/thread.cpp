// Running code on a thread of its own on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.

#include <pthread.h>

#include "platform/platform.h"

namespace platform {
namespace {

struct Start {
  ThreadBody body;
  void* context;
};

void* thread_entry(void* start) {
  const Start& s = *static_cast<const Start*>(start);
  s.body(s.context);
  return nullptr;
}

}  // namespace

base::Result<void, std::error_code> run_on_new_thread(ThreadBody body, void* context) {
  Start start{body, context};
  pthread_t thread;
  if (const int error = ::pthread_create(&thread, nullptr, thread_entry, &start); error != 0) {
    return base::fail(std::error_code(error, std::generic_category()));
  }
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace platform
