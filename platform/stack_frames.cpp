/*
 * Builds backtrace text without looking up symbols: append_frame extends the caller's string,
 * while address_frame and demangled return strings fit for a frame's function field.
 */
#include "stack_frames.h"

#include <cxxabi.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::detail {

void append_frame(std::string& text, std::size_t index, const StackFrame& frame) {
  char number[24];
  // The widest 64-bit index has 20 digits, so with ": " and the terminator it needs 23 bytes.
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

std::string address_frame(std::uintptr_t address, const char* module_path,
                          std::uintptr_t module_start) {
  const auto hex = [](std::uintptr_t value) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "0x%" PRIxPTR, value);
    return std::string(digits);
  };
  std::string text = hex(address);
  if (module_path != nullptr && module_path[0] != '\0') {
    const std::string_view path = module_path;
    text += " (";
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept. Address 0x5010 in /lib/a.so
    // loaded at 0x5000 gives "0x5010 (a.so+0x10)".
    text += path.substr(path.find_last_of('/') + 1);
    text += '+' + hex(address - module_start) + ')';
  }
  return text;
}

std::string demangled(const char* name) {
  // The demangler also reads type codes: a C function named "f" would come back as "float".
  if (std::string_view(name).substr(0, 2) != "_Z") return name;
  int status = -1;
  // The demangler allocates its result with malloc, hence free as the deleter.
  const std::unique_ptr<char, void (*)(void*)> plain(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace platform::detail
