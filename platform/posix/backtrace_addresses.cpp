// The calling thread's stack as text on POSIX, for builds without elfutils' headers: each frame is
// its address, and the module and offset of it, which a symbolizer turns into names and lines
// afterwards. Only POSIX code belongs here; the build compiles this file or posix/backtrace.cpp.

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "stack_frames.h"

namespace platform {
namespace {

// The address, and the module and offset when the address is in one.
std::string frame_text(std::uintptr_t address) {
  Dl_info info{};
  // One byte back, as for a return address the call lies before it.
  const bool found = ::dladdr(reinterpret_cast<void*>(address - 1), &info) != 0;
  return detail::address_frame(address, found ? info.dli_fname : nullptr,
                               reinterpret_cast<std::uintptr_t>(found ? info.dli_fbase : nullptr));
}

}  // namespace

std::string backtrace_text() {
  void* addresses[64];
  const int count = ::backtrace(addresses, 64);
  // The unwinder's frames, and a sanitizer's around it, come before the caller's: start at the
  // address this function returns to.
  const void* const caller = __builtin_return_address(0);
  int first = 1;
  for (int i = 0; i < count; ++i) {
    if (addresses[i] == caller) {
      first = i;
      break;
    }
  }
  std::string text;
  std::size_t index = 0;
  for (int i = first; i < count; ++i) {
    detail::append_frame(text, index++,
                         {.function = frame_text(reinterpret_cast<std::uintptr_t>(addresses[i]))});
  }
  return text;
}

}  // namespace platform
