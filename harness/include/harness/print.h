#pragma once
// Printing from case code. While the harness captures a case's thread, what it prints here (and
// through std::cout and std::cerr) goes into that case's buffer; otherwise to the process's
// standard output or standard error.

#include <string_view>

namespace harness {

void print(std::string_view text);
void eprint(std::string_view text);

}  // namespace harness
