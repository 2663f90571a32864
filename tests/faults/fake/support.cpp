// Small helpers of the fake: environment, files, golden data, process ids.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fake_kelda.h"

#ifdef _WIN32
#include <windows.h>
// windows.h must come first.
#include <tlhelp32.h>
#include <winioctl.h>
#else
#include <unistd.h>
#endif

namespace fake {

// Gives the rest of the fake its access to the environment, files, golden data and process ids,
// with separate Windows and POSIX branches where the systems differ. What is absent is reported in
// two ways: an unset variable becomes an empty string and an unopenable file an empty optional,
// while a golden file that cannot be read throws. golden_exit_code builds on golden_text, which
// builds on join and read_file. No state is kept between calls.
std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joined the way the suite's platform layer joins paths.
std::string join(const std::string& base, std::string_view rel) {
#ifdef _WIN32
  return base + "\\" + std::string(rel);
#else
  return base + "/" + std::string(rel);
#endif
}

void extend_file(const std::string& path, std::uint64_t size) {
#ifdef _WIN32
  // Marked sparse first, so that the hole costs no disk where the file system keeps sparse files
  // (mingw's resize_file stops at 2 GiB).
  const HANDLE file = CreateFileW(std::filesystem::path(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("fake kelda cannot open " + path);
  DWORD returned = 0;
  // The result is not checked, because the mark only saves disk space; the file's size is set by
  // the calls that follow.
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to be moved to
  // the wanted size first.
  const bool extended = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  if (!extended) throw std::runtime_error("fake kelda cannot extend " + path);
#else
  std::filesystem::resize_file(path, size);
#endif
}

std::string golden_text(std::string_view file_name) {
  const std::string path = join(FAKE_KELDA_GOLDEN_DIR, file_name);
  auto content = read_file(path);
  if (!content) throw std::runtime_error("fake kelda cannot read " + path);
  return *content;
}

int golden_exit_code(std::string_view golden_case) {
  // stoi stops at the first character after the number, so a line end in the file does no harm;
  // text without a leading number throws.
  return std::stoi(golden_text(std::string(golden_case) + ".exitcode"));
}

unsigned long parent_pid() {
#ifdef _WIN32
  const DWORD self = GetCurrentProcessId();
  unsigned long parent = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize holds the size of the structure.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  CloseHandle(snapshot);
  return parent;
#else
  return static_cast<unsigned long>(getppid());
#endif
}

unsigned long own_pid() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace fake
