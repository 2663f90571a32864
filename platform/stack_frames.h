#pragma once
// The text of a backtrace, shared by the POSIX and Windows implementations: one numbered line per
// frame, and an indented "at file:line" line below it where the source position is known.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::detail {

struct StackFrame {
  std::string function;  // demangled name, or the address (and module) when no symbol is known
  std::string file{};    // empty when no line information covers the frame
  unsigned line = 0;
};

void append_frame(std::string& text, std::size_t index, const StackFrame& frame);

// A frame known only by its address: "0x<address>", then " (<module file>+0x<offset>)" when the
// address lies in a module (module_path neither null nor empty) loaded at module_start.
std::string address_frame(std::uintptr_t address, const char* module_path,
                          std::uintptr_t module_start);

// The demangled form of an Itanium C++ name (_Z...); anything else comes back unchanged.
std::string demangled(const char* name);

}  // namespace platform::detail
