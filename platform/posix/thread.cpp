// Running code on a thread of its own on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.

#include <pthread.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

static_assert(sizeof(pthread_t) <= sizeof(OwnedThread::handle));

void* thread_entry(void* thread) {
  const OwnedThread& t = *static_cast<const OwnedThread*>(thread);
  t.body(t.context);
  return nullptr;
}

pthread_t handle_of(const OwnedThread& thread) {
  pthread_t handle;
  std::memcpy(&handle, &thread.handle, sizeof handle);
  return handle;
}

}  // namespace

base::Result<void, std::error_code> start_thread(OwnedThread& thread) {
  pthread_t handle;
  if (const int error = ::pthread_create(&handle, nullptr, thread_entry, &thread); error != 0) {
    return base::fail(std::error_code(error, std::generic_category()));
  }
  std::memcpy(&thread.handle, &handle, sizeof handle);
  return {};
}

void join_thread(OwnedThread& thread) {
  ::pthread_join(handle_of(thread), nullptr);
  thread.handle = 0;
}

void detach_thread(OwnedThread& thread) {
  ::pthread_detach(handle_of(thread));
  thread.handle = 0;
}

}  // namespace platform
