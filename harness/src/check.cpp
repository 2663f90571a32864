#include "harness/check.h"

namespace harness {

void fail(std::string message, std::source_location where) {
  throw AssertionFailure(std::move(message), {where.file_name(), where.line(), where.column()});
}

}  // namespace harness
