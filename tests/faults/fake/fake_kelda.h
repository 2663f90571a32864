#pragma once
// A fake `kelda` for the suite's own tests. It recognises which of the suite's fifteen calls it
// is answering, verifies everything the suite promises the program (environment, arguments,
// working directory, standard input, the files of the sandbox home), and answers correctly,
// except for the fault named in FAKE_KELDA_FAULT (or the faults, separated by commas, each in the
// call it belongs to). A broken promise ends it with status 99.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake {

enum class Scenario {
  list,
  list_psyches,
  pulse_wait,
  unknown_cmd,
  context_save,
  clear_psyche,
  download_none,
  download_exists,
  fork_no_context,
  fork_invalid_src,
  pick_zero,
  pick_auto,
  pick_three,
  pick_live,
  pick_resolve,
};

// What the fake was started with.
struct Invocation {
  std::vector<std::string> args;  // argv[1..]
  std::string home;               // HOME
  std::string vyx_home;           // VYX_HOME
  std::string cwd;
};

struct FileWrite {
  std::string path;
  std::string content;
  bool as_directory = false;  // create a directory at path instead of a file
  bool as_link = false;       // create a symbolic link at path to the target named by content
  // When more than the content's size: the file is extended to it, a hole after the content.
  std::uint64_t size = 0;
};

// What the fake does in answer: its outputs, exit status and files it writes.
struct Reply {
  int exit_code = 0;
  std::string out;
  std::string err;
  std::vector<FileWrite> writes;
  bool hangs = false;         // answers only after ten minutes: a call that runs long
  bool prints_first = false;  // with hangs: writes its outputs first, then hangs
  // Leaves a process behind, in a session of its own (detached from the console on Windows), that
  // holds standard output open for ten minutes: the call answers, but its output never ends.
  bool daemon = false;
};

inline constexpr int kContractBroken = 99;

// The suite case whose call this is.
std::string_view case_name(Scenario scenario);

// The call among the suite's fifteen that these arguments and this sandbox home make, if any.
std::optional<Scenario> scenario_of(const Invocation& invocation);

// Every way in which the suite broke its promises for this call; empty when none.
std::vector<std::string> contract_problems(Scenario scenario, const Invocation& invocation);

// The correct answer.
Reply correct_reply(Scenario scenario, const Invocation& invocation);

// A fault the fake can play and the scenario it changes.
struct FaultName {
  std::string_view name;
  Scenario scenario;
};

// Every fault, in table order; the suite's tests hold one row per fault.
std::vector<FaultName> fault_names();

// Applies the named fault when it belongs to this scenario. False when no fault has that name.
bool apply_fault(std::string_view fault, Scenario scenario, const Invocation& invocation,
                 Reply& reply);

// ---- helpers shared by the fake's files -------------------------------------------------------

std::string env_or_empty(const char* name);
std::optional<std::string> read_file(const std::string& path);
std::string join(const std::string& base, std::string_view rel);
// Extends the file to `size` bytes, a hole after what it holds.
void extend_file(const std::string& path, std::uint64_t size);
std::string golden_text(std::string_view file_name);
int golden_exit_code(std::string_view golden_case);
unsigned long parent_pid();
unsigned long own_pid();

}  // namespace fake
