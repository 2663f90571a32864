#pragma once
// The only door to the operating system. The suite and the harness call these functions and never
// an OS API directly; posix.cpp and windows.cpp each implement all of them, chosen by the build.
// Text crosses this interface as UTF-8. Failures that callers must report carry the OS's own
// description: they are thrown as std::system_error unless a signature says otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

// ---- process set-up ---------------------------------------------------------------------------

// Called once at the start of main: a write to a closed pipe must become an error, not a signal.
void prepare_process();

// ---- environment ------------------------------------------------------------------------------

// The value of an environment variable, or nullopt when it is unset or its value is not valid
// Unicode (invalid UTF-8 on POSIX, an unpaired surrogate on Windows).
std::optional<std::string> env_var(const std::string& name);

// ---- child processes --------------------------------------------------------------------------

struct Command {
  // Started directly, never through a shell. A relative path is resolved against the parent's
  // working directory, also when working_dir is set.
  std::string program;
  std::vector<std::string> args;  // argv[1..], each delivered verbatim
  // Applied on top of the complete inherited environment, replacing variables of the same name
  // (compared without regard to case on Windows).
  std::vector<std::pair<std::string, std::string>> env_overrides;
  std::optional<std::string> working_dir;  // unset: the parent's working directory
};

struct Finished {
  std::int32_t exit_code = 0;  // -1 when the child ended without a code (killed by a signal)
  std::string out;             // every byte written to standard output
  std::string err;             // every byte written to standard error
};

// Starts the child with three pipes: standard input is closed at once (the child reads end of
// input), standard output and standard error are drained concurrently to their ends. Waits
// without a time limit. Throws std::system_error when the child cannot be started. A failure
// while draining a stream leaves that stream empty.
Finished run_captured(const Command& command);

std::uint32_t process_id();

// Processors available to this process; 0 when that cannot be found.
unsigned processor_count();

// Names the calling thread as far as the OS allows (Linux keeps 15 bytes).
void set_current_thread_name(const std::string& name);

// A few lines describing the calling thread's stack, or an empty text when unavailable.
std::string backtrace_text();

// ---- file system ------------------------------------------------------------------------------

// Creates a new empty directory with a unique name in the system's temporary directory and
// returns its absolute path. Concurrent calls never get the same directory.
std::string make_temp_dir();

// Removes a directory tree. Links are removed, never followed, so nothing outside the tree is
// touched even when the tree holds links pointing out of it. Errors are ignored.
void remove_tree(const std::string& path) noexcept;

// base + separator + rel, the separator being "/" on POSIX and "\" on Windows; rel may itself
// contain forward slashes.
std::string join_path(std::string_view base, std::string_view rel);

// ---- standard streams and console -------------------------------------------------------------

enum class Stream { out, err };

// Writes every byte to the process's standard output or error, unbuffered.
std::error_code write_stream(Stream stream, std::string_view bytes);

// True when standard output is an interactive console (a terminal).
bool stdout_is_console();

// The current text attributes of the standard-output console screen buffer; nullopt where there
// is none (always on POSIX).
std::optional<std::uint16_t> console_text_attributes();

// Sets the text attribute of the standard-output console; failures are ignored.
void set_console_text_attribute(std::uint16_t attribute);

}  // namespace platform
