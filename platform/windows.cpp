// Windows only: process set-up, environment, process and thread facts, standard streams and the
// console. Child processes live in win_process.cpp, file-system work in win_files.cpp.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cstdio>
#include <sstream>

#include "platform/platform.h"
#include "win_error.h"
#include "win_utf16.h"
#include "win_wide.h"

namespace platform {
namespace {

HANDLE std_handle(Stream stream) {
  return GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16; writing UTF-8 bytes would show them in the console's code page.
std::error_code write_console(HANDLE console, std::string_view bytes) {
  const std::u16string text = win::utf8_to_utf16_lossy(bytes);
  std::size_t done = 0;
  while (done < text.size()) {
    std::size_t count = std::min<std::size_t>(text.size() - done, 8192);
    // Never split a surrogate pair between two calls.
    if (done + count < text.size() && text[done + count - 1] >= 0xD800 &&
        text[done + count - 1] <= 0xDBFF) {
      --count;
    }
    DWORD written = 0;
    if (!WriteConsoleW(console, text.data() + done, static_cast<DWORD>(count), &written, nullptr)) {
      return win::last_error();
    }
    if (written == 0) return win::windows_error(ERROR_WRITE_FAULT);  // no progress: give up
    done += written;
  }
  return {};
}

std::error_code write_file(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), count, &written, nullptr)) return win::last_error();
    if (written == 0) return win::windows_error(ERROR_WRITE_FAULT);  // no progress: give up
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

void prepare_process() {
  // Writing to a closed pipe already fails with ERROR_NO_DATA here. What needs doing: a crashing
  // child must end with its exception code instead of waiting on an error dialog (children
  // inherit this mode), and the C runtime must not turn "\n" into "\r\n" behind our back.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::optional<std::string> env_var(const std::string& name) {
  if (name.find('\0') != std::string::npos) return std::nullopt;
  const std::optional<std::wstring> wide_name = win::to_wide(name);
  if (!wide_name) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      // Zero is also the length of an empty value; only the error code tells them apart.
      if (GetLastError() != ERROR_SUCCESS) return std::nullopt;
      value.clear();
      break;
    }
    if (length < value.size()) {
      value.resize(length);
      break;
    }
    value.resize(length);  // too small (the value may grow between calls): try again
  }
  return win::from_wide(value);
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

void set_current_thread_name(const std::string& name) {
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
      file = file.substr(file.find_last_of(L"\\/") + 1);
      text << win::utf16_to_utf8_lossy(win::to_u16(file)) << "+0x" << std::hex
           << address - reinterpret_cast<std::uintptr_t>(module) << std::dec << "\n";
    } else {
      text << "0x" << std::hex << address << std::dec << "\n";
    }
  }
  return text.str();
}

std::error_code write_stream(Stream stream, std::string_view bytes) {
  const HANDLE handle = std_handle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return win::windows_error(ERROR_INVALID_HANDLE);
  }
  return is_console(handle) ? write_console(handle, bytes) : write_file(handle, bytes);
}

bool stdout_is_console() {
  return is_console(std_handle(Stream::out));
}

std::optional<std::uint16_t> console_text_attributes() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(std_handle(Stream::out), &info)) return std::nullopt;
  return info.wAttributes;
}

void set_console_text_attribute(std::uint16_t attribute) {
  SetConsoleTextAttribute(std_handle(Stream::out), attribute);
}

}  // namespace platform
