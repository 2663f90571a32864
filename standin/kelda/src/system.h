#pragma once
// The few services the stand-in needs from the operating system; system.cpp is the only file
// that knows which one it runs on.

#include <cstdint>

namespace kelda {

// Whether `pid` names a process that is running now. A process that exists but may not be
// inspected still counts as running. Ids outside the OS's pid range are never running.
bool process_running(std::int64_t pid);

std::int64_t current_process_id();

// Standard output passes bytes through unchanged (no "\n" to "\r\n" translation on Windows).
void use_binary_stdout();

}  // namespace kelda
