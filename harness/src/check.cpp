#include "harness/check.h"

#include "failure_report.h"
#include "platform/platform.h"

namespace harness {

void fail(std::string message, std::source_location where) {
  // The stack is only available here, before the failure unwinds it.
  std::string backtrace = backtrace_wanted() ? platform::backtrace_text() : std::string();
  throw AssertionFailure(std::move(message), {where.file_name(), where.line(), where.column()},
                         std::move(backtrace));
}

}  // namespace harness
