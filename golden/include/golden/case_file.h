#pragma once
// A case file as plain data: the fixtures a sandbox home gets before the first step, and the steps
// run in it in order, each with what it must produce. Every expectation the rewrite may change
// keeps its place in the file's text, so that bless replaces those bytes and nothing else.
//
// The text of a case file is Markdown; docs/case-files.md describes the format. In short:
// fenced blocks carry everything, named by the first word of their info string (console, stdin,
// stdout, stderr, contents, exists, absent for steps; file, dir, copy for fixtures), and prose
// between them is for people.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

// A byte range [begin, end) of the case file's text.
struct TextSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool operator==(const TextSpan&) const = default;
};

// How a block's text is compared with what the program wrote.
enum class Compare {
  text,      // line by line, placeholders and wildcards; CR LF counts as LF, a missing final LF
             // as present
  bytes,     // as text, and every line must end with LF alone, the last one too
  contains,  // each line of the block appears, in this order, inside some line received
};

// Where a fenced block sits in the file.
struct BlockPlace {
  std::size_t line = 0;  // the opening fence's line, from 1
  TextSpan open_fence;   // the run of fence characters that opens the block
  TextSpan body;         // the lines between the fences, with their line ends
  TextSpan close_fence;  // the run of fence characters that closes it
  bool crlf = false;     // the opening fence's line ends with CR LF
};

// An expected text: a stdout, stderr or file contents block.
struct ExpectedText {
  std::string text;  // the body, every line ending in "\n" (CR before a line end dropped)
  Compare compare = Compare::text;
  BlockPlace place;
};

struct ExpectedExit {
  std::int32_t code = 0;
  std::size_t line = 0;
  TextSpan digits;  // the number as written after "# exit:"
};

// A path inside the sandbox home (or, for a copy, inside the case file's folder): relative,
// "/"-separated, without "." or ".." parts.
struct PathEntry {
  std::string path;
  std::size_t line = 0;
};

struct ExpectedFile {
  std::string path;  // inside the home
  ExpectedText content;
};

struct EnvEntry {
  std::string name;
  std::string value;
};

// One run of the program: `kelda live <args>`, then the checks on what it did.
struct CaseStep {
  std::size_t line = 0;                    // the line of the `$` command
  std::vector<std::string> args;           // the arguments after `kelda live`
  std::optional<std::string> working_dir;  // inside the home; unset: the runner's choice
  std::vector<EnvEntry> env;               // on top of the sandbox's environment
  std::optional<std::string> stdin_text;   // unset: standard input is empty
  std::optional<ExpectedExit> exit;        // unset: any exit code
  std::optional<ExpectedText> out;         // unset: stdout is not checked
  std::optional<ExpectedText> err;         // unset: stderr is not checked
  std::vector<ExpectedFile> files;         // file contents after the step
  std::vector<PathEntry> exists;           // paths that must exist after the step
  std::vector<PathEntry> absent;           // paths that must not exist after the step
};

// Something put into the home before the first step, in the order of the file.
struct Fixture {
  enum class Kind {
    file,  // `path` written with `content`
    dir,   // `path` created as a directory, with its parents
    copy,  // the folder `path`, relative to the case file's folder, copied into the home root
  };
  Kind kind = Kind::file;
  std::string path;
  std::string content;
  std::size_t line = 0;
};

struct CaseFile {
  std::vector<Fixture> fixtures;
  std::vector<CaseStep> steps;
};

// Why a text is not a case file: the line it is about, from 1, and what is wrong there.
struct CaseFileError {
  std::size_t line = 0;
  std::string what;
  bool operator==(const CaseFileError&) const = default;
};

// "<file>:<line>: <what>", the form editors and code hosts link to.
std::string error_text(std::string_view file, const CaseFileError& error);

}  // namespace golden
