// A Windows child for the Windows layer's tests; it reads its arguments as UTF-16 and prints
// what it sees as hexadecimal UTF-16 units, so nothing is lost to code pages or text mode.
// Usage: win_test_child <mode> [values...]
//   args A B ...       prints each following argument on a line of its own
//   env NAME           prints every environment entry whose name equals NAME without regard to
//                      case, one "NAME=value" per line
//   write-handle HEX   writes "leaked" to the handle with that value, if it is valid here
//   exit HEX           exits with that 32-bit code
//   tree FILE          starts "hold FILE" sharing its standard output, prints "tree", then
//                      waits forever
//   hold FILE          creates FILE, then waits forever with standard output open

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>

#include "test_support/win_child.h"

namespace {

void print_units(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::printf(i == 0 ? "%04x" : " %04x", static_cast<unsigned>(text[i]));
  }
  std::printf("\n");
}

int print_entries_named(std::wstring_view name) {
  wchar_t* const block = GetEnvironmentStringsW();
  if (block == nullptr) return 2;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring_view text = entry;
    const std::size_t eq = text.find(L'=', 1);
    const std::wstring_view entry_name = text.substr(0, eq);
    if (CompareStringOrdinal(entry_name.data(), static_cast<int>(entry_name.size()), name.data(),
                             static_cast<int>(name.size()), TRUE) == CSTR_EQUAL) {
      print_units(text);
    }
  }
  FreeEnvironmentStringsW(block);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 64;
  const std::wstring_view mode = argv[1];
  if (mode == L"args") {
    for (int i = 2; i < argc; ++i) print_units(argv[i]);
    return 0;
  }
  if (mode == L"env" && argc == 3) return print_entries_named(argv[2]);
  if (mode == L"write-handle" && argc == 3) {
    const auto handle = reinterpret_cast<HANDLE>(std::wcstoull(argv[2], nullptr, 16));
    DWORD written = 0;
    WriteFile(handle, "leaked", 6, &written, nullptr);
    return 0;
  }
  if (mode == L"tree" && argc == 3) {
    STARTUPINFOW startup = test_support::startup_with_standard_handles();
    std::wstring command_line = L"\"" + std::wstring(argv[0]) + L"\" hold \"" + argv[2] + L"\"";
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
      return 3;
    }
    std::printf("tree\n");
    std::fflush(stdout);
    Sleep(INFINITE);
  }
  if (mode == L"hold" && argc == 3) {
    const HANDLE file =
        CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    CloseHandle(file);
    Sleep(INFINITE);
  }
  if (mode == L"exit" && argc == 3) {
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 16)));
  }
  return 64;
}
