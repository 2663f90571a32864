#pragma once
// A line on standard error, beside the report: what the golden workflow could not do, or found
// wrong, while the run goes on.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace golden {

inline void warn(std::string_view line) {
  (void)platform::write_stream(platform::Stream::err, std::string(line) + "\n");
}

}  // namespace golden
