#include "stack_frames.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::detail {

void append_frame(std::string& text, std::size_t index, const StackFrame& frame) {
  char number[24];
  std::snprintf(number, sizeof number, "%4zu: ", index);
  text += number;
  text += frame.function;
  text += '\n';
  if (!frame.file.empty()) {
    text += "             at ";
    text += frame.file;
    text += ':';
    text += std::to_string(frame.line);
    text += '\n';
  }
}

std::string demangled(const char* name) {
  // The demangler also reads type codes: a C function named "f" would come back as "float".
  if (std::string_view(name).substr(0, 2) != "_Z") return name;
  int status = -1;
  const std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace platform::detail
