// Windows only: a description of the calling thread's stack.

#include <windows.h>

#include <cstdint>
#include <sstream>

#include "platform/platform.h"
#include "windows/wide.h"

namespace platform {

// Skips its own frame and lists at most 32 callers, one per line: module name plus offset, or the
// bare address when no module holds it. An address 0x1234 bytes past its module's base prints as
// "+0x1234", which stays the same wherever the module is loaded.
std::string backtrace_text() {
  void* frames[32];
  const USHORT count = CaptureStackBackTrace(1, std::size(frames), frames, nullptr);
  std::ostringstream text;
  for (USHORT i = 0; i < count; ++i) {
    const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
    HMODULE module = nullptr;
    wchar_t path[MAX_PATH];
    text << "  " << i << ": ";
    if (GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(frames[i]), &module) &&
        GetModuleFileNameW(module, path, MAX_PATH) != 0) {
      std::wstring_view file = path;
      // Without a separator, npos + 1 wraps to 0 and the whole name stays.
      file = file.substr(file.find_last_of(L"\\/") + 1);
      text << win::utf16_to_utf8_lossy(win::to_u16(file)) << "+0x" << std::hex
           << address - reinterpret_cast<std::uintptr_t>(module) << std::dec << "\n";
    } else {
      text << "0x" << std::hex << address << std::dec << "\n";
    }
  }
  return text.str();
}

}  // namespace platform
