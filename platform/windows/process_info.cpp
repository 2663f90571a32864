// Windows only: set-up and facts of this process and its threads.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cstdio>

#include "platform/platform.h"
#include "windows/wide.h"

namespace platform {

void prepare_process() {
  // Writing to a closed pipe already fails with ERROR_NO_DATA here. What needs doing: a crashing
  // child must end with its exception code instead of waiting on an error dialog (children
  // inherit this mode), and the C runtime must not turn "\n" into "\r\n" behind our back.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::uint32_t process_id() {
  return GetCurrentProcessId();
}

unsigned processor_count() {
  // A process that spans several processor groups may use all of them; otherwise its affinity
  // mask within its group says what it may use. A system has at most 64 groups.
  USHORT groups[64];
  USHORT group_count = std::size(groups);
  if (GetProcessGroupAffinity(GetCurrentProcess(), &group_count, groups) && group_count > 1) {
    return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  }
  DWORD_PTR process_mask = 0, system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process_mask)));
  }
  return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
}

void set_current_thread_name(std::string_view name) {
  // SetThreadDescription exists from Windows 10 1607 on; older systems simply go without names.
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const SetThreadDescriptionFn set_description = [] {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return SetThreadDescriptionFn{};
    const auto address =
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription"));
    return reinterpret_cast<SetThreadDescriptionFn>(address);
  }();
  if (set_description == nullptr) return;
  const std::wstring wide = win::to_wide(name).value_or(L"");
  set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace platform
