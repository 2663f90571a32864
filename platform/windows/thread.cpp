// Running code on a thread of its own on Windows; mirrors platform/posix/.

#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/platform.h"

namespace platform {
namespace {

unsigned __stdcall thread_entry(void* thread) {
  const OwnedThread& t = *static_cast<const OwnedThread*>(thread);
  t.body(t.context);
  return 0;
}

HANDLE handle_of(const OwnedThread& thread) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(thread.handle));
}

}  // namespace

base::Result<void, std::error_code> start_thread(OwnedThread& thread) {
  // _beginthreadex rather than CreateThread: the C runtime sets up and frees its own per-thread
  // data.
  const std::uintptr_t handle = ::_beginthreadex(nullptr, 0, thread_entry, &thread, 0, nullptr);
  if (handle == 0) {
    const int error = errno;
    // EAGAIN: too many threads; EACCES: not enough resources for one.
    if (error == EAGAIN || error == EACCES) {
      return base::fail(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return base::fail(std::error_code(error, std::generic_category()));
  }
  thread.handle = handle;
  return {};
}

void join_thread(OwnedThread& thread) {
  ::WaitForSingleObject(handle_of(thread), INFINITE);
  ::CloseHandle(handle_of(thread));
  thread.handle = 0;
}

void detach_thread(OwnedThread& thread) {
  ::CloseHandle(handle_of(thread));
  thread.handle = 0;
}

}  // namespace platform
