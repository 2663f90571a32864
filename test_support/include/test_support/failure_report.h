#pragma once
// Fixed text of the harness's failure reports.

#include <string_view>

namespace test_support {

// The line under each failure report when backtraces are off (without its line break).
inline constexpr std::string_view kBacktraceNote =
    "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace";

}  // namespace test_support
