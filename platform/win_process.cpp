// Windows only: starting a child process with three pipes and collecting what it writes.

#include <windows.h>

#include <cstddef>
#include <cwctype>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "win_command_line.h"
#include "win_error.h"
#include "win_handle.h"
#include "win_paths.h"
#include "win_wide.h"

namespace platform {
namespace {

using win::UniqueHandle;

[[noreturn]] void fail(DWORD code) {
  throw std::system_error(win::windows_error(code));
}

// Text for the child: a NUL would cut it short and invalid UTF-8 has no UTF-16 form.
std::wstring child_text(std::string_view utf8) {
  if (utf8.find('\0') != std::string_view::npos) fail(ERROR_INVALID_PARAMETER);
  std::optional<std::wstring> wide = win::to_wide(utf8);
  if (!wide) fail(ERROR_NO_UNICODE_TRANSLATION);
  return *wide;
}

std::wstring environment_block(const Command& command) {
  std::vector<std::pair<std::u16string, std::u16string>> overrides;
  for (const auto& [name, value] : command.env_overrides) {
    std::u16string wide_name = win::to_u16(child_text(name));
    if (!win::is_valid_env_name(wide_name)) fail(ERROR_INVALID_PARAMETER);
    overrides.emplace_back(std::move(wide_name), win::to_u16(child_text(value)));
  }
  wchar_t* strings = GetEnvironmentStringsW();
  if (strings == nullptr) win::throw_last_error();
  const std::u16string inherited_block(
      strings, strings + [&] {
        std::size_t n = 0;
        while (strings[n] != L'\0' || strings[n + 1] != L'\0') ++n;
        return n + 2;
      }());
  FreeEnvironmentStringsW(strings);
  const std::u16string block = win::build_environment_block(
      win::split_environment_block(inherited_block.c_str()), overrides);
  return std::wstring(block.begin(), block.end());
}

// CreateProcessW starts a batch file through cmd.exe, which reads the command line by its own
// rules (% and & among them), so arguments would no longer arrive verbatim and could run
// commands. Such a program cannot be started without a shell and is refused.
bool is_batch_file(std::wstring_view path) {
  const std::size_t dot = path.find_last_of(L".\\/");
  if (dot == std::wstring_view::npos || path[dot] != L'.') return false;
  std::wstring extension(path.substr(dot + 1));
  for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
  return extension == L"bat" || extension == L"cmd";
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;
};

// Both ends start non-inheritable; only the child's end is made inheritable, and the handle list
// below restricts inheritance to this one child, so concurrent starts never leak into each other.
Pipe make_pipe() {
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &attributes, 1 << 16)) win::throw_last_error();
  return {UniqueHandle(read), UniqueHandle(write)};
}

void make_inheritable(HANDLE handle) {
  if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    win::throw_last_error();
  }
}

// A process-thread attribute list holding only PROC_THREAD_ATTRIBUTE_HANDLE_LIST. The handle
// array must outlive the list.
class HandleListAttribute {
 public:
  HandleListAttribute(HANDLE* handles, std::size_t count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) win::throw_last_error();
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                   count * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(list_);
      fail(error);
    }
  }
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  ~HandleListAttribute() { DeleteProcThreadAttributeList(list_); }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<std::byte> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// Reads to the end of the pipe. ERROR_BROKEN_PIPE is the normal end; any other failure leaves
// the stream empty. A read of zero bytes is not the end: the child may write zero bytes.
std::string drain(HANDLE pipe) noexcept {
  try {
    std::string bytes;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
        return GetLastError() == ERROR_BROKEN_PIPE ? bytes : std::string();
      }
      bytes.append(buffer.data(), got);
    }
  } catch (...) {
    return {};
  }
}

}  // namespace

Finished run_captured(const Command& command) {
  if (command.program.find('"') != std::string::npos) fail(ERROR_INVALID_NAME);
  // The program is resolved against our own working directory, never the child's.
  const std::wstring application = win::full_path(child_text(command.program));
  if (is_batch_file(application)) fail(ERROR_BAD_EXE_FORMAT);
  std::wstring command_line = child_text(win::build_command_line(command.program, command.args));
  std::wstring environment = environment_block(command);
  std::optional<std::wstring> working_dir;
  if (command.working_dir) working_dir = child_text(*command.working_dir);

  Pipe in = make_pipe(), out = make_pipe(), err = make_pipe();
  HANDLE child_ends[] = {in.read.get(), out.write.get(), err.write.get()};
  for (HANDLE handle : child_ends) make_inheritable(handle);
  const HandleListAttribute handle_list(child_ends, std::size(child_ends));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in.read.get();
  startup.StartupInfo.hStdOutput = out.write.get();
  startup.StartupInfo.hStdError = err.write.get();
  startup.lpAttributeList = handle_list.get();

  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                      working_dir ? working_dir->c_str() : nullptr, &startup.StartupInfo, &info)) {
    win::throw_last_error();
  }
  const UniqueHandle process(info.hProcess);
  CloseHandle(info.hThread);

  // The child holds its own copies now. Ours must go so that each output pipe ends when the
  // child (and whatever it started) is done with it; closing the input gives it end of input.
  in.read.reset();
  in.write.reset();
  out.write.reset();
  err.write.reset();

  Finished finished;
  {
    std::jthread out_reader([&] { finished.out = drain(out.read.get()); });
    std::jthread err_reader([&] { finished.err = drain(err.read.get()); });
  }
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) win::throw_last_error();
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) win::throw_last_error();
  finished.exit_code = static_cast<std::int32_t>(code);  // bit for bit: 0xC0000005 is negative
  return finished;
}

}  // namespace platform
