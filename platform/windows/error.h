#pragma once
// Windows only: Windows error codes as std::error_code, described in UTF-8 in the system's own
// words.

#include <cstdint>
#include <system_error>

#include "base/result.h"

namespace platform::win {

// Messages come from FormatMessageW; conditions (std::errc comparisons) from the standard library.
const std::error_category& windows_category() noexcept;

std::error_code windows_error(std::uint32_t code) noexcept;

// The calling thread's GetLastError() as an error code.
std::error_code last_error() noexcept;

// last_error() as the failure of a base::Result, right after the call that failed:
// `if (!CloseHandle(handle)) return failed();`.
base::Failure<std::error_code> failed();

// Throws std::system_error for last_error().
[[noreturn]] void throw_last_error();

}  // namespace platform::win
