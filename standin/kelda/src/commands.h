#pragma once
// The handlers of the live subcommands. Each returns the process exit status.

#include "command.h"

namespace kelda {

int run_list(const ParsedArgs& args, const RunContext& context, Io io);
int run_list_psyches(const ParsedArgs& args, const RunContext& context, Io io);
int run_pulse_wait(const ParsedArgs& args, const RunContext& context, Io io);
int run_context_save(const ParsedArgs& args, const RunContext& context, Io io);
int run_clear_psyche(const ParsedArgs& args, const RunContext& context, Io io);
int run_psyche_download(const ParsedArgs& args, const RunContext& context, Io io);
int run_fork(const ParsedArgs& args, const RunContext& context, Io io);
int run_pick_spec(const ParsedArgs& args, const RunContext& context, Io io);

// Exit statuses shared by the subcommands.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

}  // namespace kelda
