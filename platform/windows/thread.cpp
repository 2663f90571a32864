// Running code on a thread of its own on Windows; mirrors platform/posix/.

#include <process.h>
#include <windows.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

struct Start {
  ThreadBody body;
  void* context;
};

unsigned __stdcall thread_entry(void* start) {
  const Start& s = *static_cast<const Start*>(start);
  s.body(s.context);
  return 0;
}

}  // namespace

base::Result<void, std::error_code> run_on_new_thread(ThreadBody body, void* context) {
  Start start{body, context};
  // _beginthreadex rather than CreateThread: the C runtime sets up and frees its own per-thread
  // data.
  const auto handle =
      reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, thread_entry, &start, 0, nullptr));
  if (handle == nullptr) {
    const int error = errno;
    // EAGAIN: too many threads; EACCES: not enough resources for one.
    if (error == EAGAIN || error == EACCES) {
      return base::fail(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return base::fail(std::error_code(error, std::generic_category()));
  }
  ::WaitForSingleObject(handle, INFINITE);
  ::CloseHandle(handle);
  return {};
}

}  // namespace platform
