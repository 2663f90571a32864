// The calling thread's stack as text on POSIX, for builds without elfutils' headers: each frame is
// its address, and the module and offset of it, which a symbolizer turns into names and lines
// afterwards. Only POSIX code belongs here; the build compiles this file or posix/backtrace.cpp.

#include <dlfcn.h>
#include <execinfo.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "stack_frames.h"

namespace platform {
namespace {

std::string hex(std::uintptr_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, value);
  return text;
}

std::string_view base_name(std::string_view path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The address, and the module and offset when the address is in one.
std::string frame_text(std::uintptr_t address) {
  std::string text = hex(address);
  Dl_info info{};
  // One byte back, as for a return address the call lies before it.
  if (::dladdr(reinterpret_cast<void*>(address - 1), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] != '\0') {
    text += " (";
    text += base_name(info.dli_fname);
    text += '+' + hex(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase)) + ')';
  }
  return text;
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
