#pragma once
// Windows rules, no OS calls: built and tested on every OS.
// What CreateProcessW takes besides handles: the command line, quoted so that the Microsoft C
// runtime's parser hands each argument back verbatim, and the environment block.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::win {

// One argument after argv[0], quoted only when it must be: when it is empty or holds a blank, a
// tab, a line feed, a vertical tab or a double quote. Inside quotes, backslashes are doubled only
// where the parser would read them as escaping a quote (before a quote and at the end).
std::string quote_argument(std::string_view arg);

// argv[0] follows simpler rules: the parser takes it up to the next blank or, when it starts with a
// quote, up to the next quote, with no backslash escapes. It is always put in quotes, which keeps
// it whole. Precondition: no double quote in `program` (none can stand in a Windows path).
std::string quote_program(std::string_view program);

// The whole command line: quote_program(program), then each argument quoted, separated by blanks.
std::string build_command_line(std::string_view program, const std::vector<std::string>& args);

// True when `name` can be set as an environment variable: not empty, no "=" and no NUL.
bool is_valid_env_name(std::u16string_view name);

// "NAME=value" entries as GetEnvironmentStringsW lists them (including the hidden "=C:=C:\dir"
// entries), sorted by name the way Windows keeps them: case-insensitive, by the uppercase form;
// entries of equal names keep their order.
std::vector<std::u16string> sorted_environment(std::vector<std::u16string> entries);

// The environment block for CREATE_UNICODE_ENVIRONMENT: the entries of `sorted` (as
// sorted_environment gives them) with the overrides. An override replaces every inherited entry
// whose name is equal without regard to case, keeping the override's spelling; of two overrides
// with the same name the later wins. The entries stay in order, each ends in NUL and the block
// ends with one more NUL.
std::u16string build_environment_block(
    const std::vector<std::u16string>& sorted,
    const std::vector<std::pair<std::u16string, std::u16string>>& overrides);

// Splits a block as GetEnvironmentStringsW returns it (entries ending in NUL, then one more NUL).
std::vector<std::u16string> split_environment_block(const char16_t* block);

}  // namespace platform::win
