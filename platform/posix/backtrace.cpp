// The calling thread's stack as text on POSIX. Only POSIX code belongs here; platform/windows/
// mirrors it.

#include <execinfo.h>

#include <cstdlib>
#include <memory>

#include "platform/platform.h"

namespace platform {

std::string backtrace_text() {
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  if (count <= 0) return {};
  std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), &std::free);
  if (!symbols) return {};
  std::string result;
  for (int i = 0; i < count; ++i) {
    result += symbols.get()[i];
    result += '\n';
  }
  return result;
}

}  // namespace platform
