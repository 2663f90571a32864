#pragma once
// Windows test programs that start a child of their own: the start-up information that passes
// this process's standard handles on to it.

#include <windows.h>

namespace test_support {

inline STARTUPINFOW startup_with_standard_handles() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  return startup;
}

}  // namespace test_support
