// Reading case files in one pass: the text is cut into lines, lines into prose and fenced blocks,
// and each block is read by its kind into the case's fixtures or its steps.

#include "golden/case_read.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "case_fence.h"
#include "golden/sandbox.h"
#include "text/text.h"

namespace golden {

namespace {

using Status = base::Result<void, CaseFileError>;

base::Failure<CaseFileError> error_at(std::size_t line, std::string what) {
  return base::fail(CaseFileError{line, std::move(what)});
}

struct Line {
  std::string_view text;  // without its line end
  std::size_t number = 0;
  std::size_t begin = 0;  // offset of its first byte
  std::size_t next = 0;   // offset past its line end
  bool crlf = false;
};

// The lines of a text, one at a time; a CR before LF belongs to the line end.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {
    // Skipping by position, not by cutting the text, keeps every offset valid for the text as the
    // file holds it, mark included.
    if (text_.starts_with("\xef\xbb\xbf")) pos_ = 3;  // a byte order mark is no part of line 1
  }

  bool next(Line& line) {
    // A text that ends in a line feed gives no extra empty line after it: "a\n" is one line,
    // "a\n\n" is two.
    if (pos_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', pos_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line.begin = pos_;
    line.next = end == std::string_view::npos ? text_.size() : end + 1;
    line.text = text_.substr(pos_, stop - pos_);
    // Only a CR with a line feed behind it is dropped; a CR as the very last byte of the text
    // stays in the line.
    line.crlf = end != std::string_view::npos && line.text.ends_with('\r');
    if (line.crlf) line.text.remove_suffix(1);
    line.number = ++number_;
    pos_ = line.next;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
};

// Without another character in the text the run is the whole text, which also makes it 0 for an
// empty one.
std::size_t run_length(std::string_view text, char c) {
  const std::size_t end = text.find_first_not_of(c);
  return end == std::string_view::npos ? text.size() : end;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The result is a view into the same bytes, which lets take_setting turn a trimmed value back into
// an offset. A text of blanks only gives a default view that points nowhere.
std::string_view trim_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A fence: three or more backticks or tildes; a backtick fence's info string has no backtick
// (otherwise the line is inline code), as code hosts render Markdown.
struct Fence {
  char mark = '`';
  std::size_t length = 0;
  std::string_view info;
};

// The mark must be the first byte, so indented fences fail here. "```file a.txt" gives length 3
// and info "file a.txt"; "~~~ a`b" is a fence, while "```a`b" is not.
std::optional<Fence> fence_of(std::string_view text) {
  if (text.empty() || (text[0] != '`' && text[0] != '~')) return std::nullopt;
  const char mark = text[0];
  const std::size_t length = run_length(text, mark);
  if (length < 3) return std::nullopt;
  const std::string_view info = text.substr(length);
  if (mark == '`' && info.find('`') != std::string_view::npos) return std::nullopt;
  return Fence{mark, length, trim_blanks(info)};
}

// A prose line that a code host would still show as the start of a code block: a fence behind
// indentation, quote marks or a list marker. Read as prose it would be skipped without a word.
bool is_hidden_fence(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '>')) ++pos;
  text.remove_prefix(pos);
  // One list marker is removed at most, after the quote marks and indentation: "> - ```stdin"
  // loses "> ", then "- ", and what is left is a fence.
  if (text.size() >= 2 && (text[0] == '-' || text[0] == '*' || text[0] == '+') && text[1] == ' ') {
    text.remove_prefix(2);
  } else {
    const std::size_t digits = text.find_first_not_of("0123456789");
    // In "1. ```" digits is 1, so three bytes go. Asking for digits + 1 to be below the size keeps
    // the look at the blank after the marker inside the text.
    if (digits != std::string_view::npos && digits > 0 && digits + 1 < text.size() &&
        (text[digits] == '.' || text[digits] == ')') && text[digits + 1] == ' ') {
      text.remove_prefix(digits + 2);
    }
  }
  return fence_of(trim_blanks(text)).has_value();
}

// Words as a shell reads them, without expansion: blanks separate words; '...' keeps its text as
// it is; "..." too, except that \" and \\ stand for " and \; outside quotes a backslash keeps the
// next character. Pieces next to each other form one word, so '' is an empty word.
base::Result<std::vector<std::string>, std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    // Blanks are skipped before this test, so trailing blanks add no empty word, and an empty text
    // gives an empty list.
    if (pos == text.size()) return words;
    std::string word;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
      const char c = text[pos++];
      if (c == '\'') {
        const std::size_t close = text.find('\'', pos);
        if (close == std::string_view::npos) return base::fail(std::string("a ' is never closed"));
        // A closing quote does not end the word; the loop goes on until a blank outside quotes. So
        // a'b c'd is the single word "ab cd".
        word.append(text.substr(pos, close - pos));
        pos = close + 1;
      } else if (c == '"') {
        while (pos < text.size() && text[pos] != '"') {
          // Before any other character the backslash is ordinary text and stays in the word, so
          // "a\n" in double quotes keeps all three characters.
          if (text[pos] == '\\' && pos + 1 < text.size() &&
              (text[pos + 1] == '"' || text[pos + 1] == '\\')) {
            ++pos;
          }
          word += text[pos++];
        }
        // The loop stops at the closing quote or at the end of the text; only this test tells them
        // apart, and it must come before the step over the quote.
        if (pos == text.size()) return base::fail(std::string("a \" is never closed"));
        ++pos;
      } else if (c == '\\') {
        if (pos == text.size()) return base::fail(std::string("a \\ ends the line"));
        word += text[pos++];
      } else {
        word += c;
      }
    }
    if (word.find('\0') != std::string::npos) {
      return base::fail(std::string("a NUL character cannot reach the program"));
    }
    words.push_back(std::move(word));
  }
}

// Only A to Z change, whatever the locale; the bytes of UTF-8 characters beyond ASCII pass through
// as they are.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The body lines are views into the case text. The place holds byte ranges of that text, which the
// rewriter later uses to replace a body or lengthen its fences without touching the rest.
struct Block {
  std::vector<std::string> words;  // the info string's words; the first is the kind
  std::vector<Line> body;
  BlockPlace place;
};

// Each line ends in one LF here, whatever the file uses, because the line texts come without their
// line ends. A block with no lines gives an empty string, and one holding a single blank line
// gives "\n".
std::string body_text(const Block& block) {
  std::size_t size = 0;
  for (const Line& line : block.body) size += line.text.size() + 1;
  std::string out;
  out.reserve(size);
  for (const Line& line : block.body) {
    out += line.text;
    out += '\n';
  }
  return out;
}

// This is message text only; Reader::take compares the kinds on its own, so a new kind has to be
// added in both places.
constexpr std::string_view kKinds =
    "console, stdin, stdout, stderr, contents, exists, absent (a step and its checks) or file, "
    "dir, copy (fixtures)";

// Why `path` cannot name a place inside its root, or nothing when it can.
base::Result<void, std::string> check_relative_path(std::string_view path) {
  if (path.empty()) return base::fail(std::string("it is empty"));
  if (path.front() == '/') return base::fail(std::string("it is absolute"));
  if (path.find('\\') != std::string_view::npos) {
    return base::fail(std::string("it has a backslash; folders are separated by /"));
  }
  if (path.find(':') != std::string_view::npos) {
    return base::fail(std::string("it has a colon (a drive or a stream name)"));
  }
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
  // negative there and pass for control characters.
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return base::fail(std::string("it has a control character"));
  }
  // The parts are checked one by one, on the text alone. "a/b" passes, "a/" leaves an empty last
  // part, and "a/../b" is refused even though it would end up inside the root.
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(
        start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty()) return base::fail(std::string("it has an empty part (// or a final /)"));
    if (part == "." || part == "..") return base::fail(std::string("it has a . or .. part"));
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

Status check_home_path(std::string_view path, std::size_t line) {
  if (auto checked = check_relative_path(path); !checked) {
    return error_at(
        line, "path `" + std::string(path) + "` does not stay inside the home: " + checked.error());
  }
  return {};
}

// One cursor feeds the whole reader: read looks for an opening fence, read_block takes lines from
// the same cursor up to the closing one, and take adds the block to file_. Blocks are handled in
// file order, and whether file_.steps is empty decides which kinds are allowed. The first error
// ends the reading. A reader serves one text, since finish moves file_ out.
class Reader {
 public:
  base::Result<CaseFile, CaseFileError> read(std::string_view text) {
    LineCursor lines(text);
    Line line;
    while (lines.next(line)) {
      // Checking line by line gives the error its line number. No character is cut in two by this,
      // because a line feed byte never occurs inside a longer UTF-8 sequence.
      if (!text::is_valid_utf8(line.text)) {
        return error_at(line.number, "the line is not UTF-8 text");
      }
      const auto fence = fence_of(line.text);
      if (!fence) {
        if (is_hidden_fence(line.text)) {
          return error_at(line.number,
                          "a fence must start its line, outside lists, quotes and indentation, "
                          "or the block is not read");
        }
        continue;
      }
      // The cursor is passed by reference, so after this call it stands behind the closing fence
      // and body lines are never taken for prose or new fences.
      auto block = read_block(lines, line, *fence);
      if (!block) return base::fail(std::move(block).error());
      if (auto done = take(*block); !done) return base::fail(std::move(done).error());
    }
    return finish();
  }

 private:
  base::Result<Block, CaseFileError> read_block(LineCursor& lines, const Line& open,
                                                const Fence& fence) {
    Block block;
    block.place.line = open.number;
    // Only the run of marks is covered, not the info string, so a longer fence can be written
    // without losing the block's words. For "```stdout" at offset 10 the span is 10 to 13.
    block.place.open_fence = {open.begin, open.begin + fence.length};
    block.place.crlf = open.crlf;
    // The body runs from here to the start of the closing fence's line, so it includes the last
    // body line's own line end. For a block without lines both ends are equal.
    block.place.body.begin = open.next;
    auto words = split_words(fence.info);
    if (!words) return error_at(open.number, "in the block's info string: " + words.error());
    block.words = std::move(*words);
    Line line;
    while (lines.next(line)) {
      if (!text::is_valid_utf8(line.text)) {
        return error_at(line.number, "the line is not UTF-8 text");
      }
      // A shorter run, or one of the other mark, is body text: a block opened with four backticks
      // can hold a line of three. The length test also turns away blank lines, for which
      // closing_run returns a run of length 0.
      if (const auto run = closing_run(line.text, fence.mark); run && run->length >= fence.length) {
        block.place.body.end = line.begin;
        const std::size_t begin = line.begin + run->indent;
        block.place.close_fence = {begin, begin + run->length};
        return block;
      }
      block.body.push_back(line);
    }
    // By now the cursor has used up the text, so the opening line is the useful place to report.
    return error_at(open.number, "the block opened here is never closed (no closing " +
                                     std::string(fence.length, fence.mark) + ")");
  }

  Status take(Block& block) {
    // This is the case of a blank info string. A quoted empty word, '', is still a word and ends
    // up as an unknown kind below.
    if (block.words.empty()) {
      return error_at(block.place.line,
                      "a block without a kind; name it after the fence: " + std::string(kKinds));
    }
    const std::string& kind = block.words[0];
    if (kind == "console") return take_step(block);
    if (kind == "file" || kind == "dir" || kind == "copy") return take_fixture(block);
    if (kind == "stdin" || kind == "stdout" || kind == "stderr" || kind == "contents" ||
        kind == "exists" || kind == "absent") {
      if (file_.steps.empty()) {
        return error_at(block.place.line, "a `" + kind +
                                              "` block before the first step; it belongs "
                                              "after the `console` block of its step");
      }
      // A check or stdin block belongs to the latest console block before it, so moving a block
      // past another step changes what it checks.
      return take_step_part(block, file_.steps.back());
    }
    return error_at(block.place.line,
                    "unknown block kind `" + kind + "`; a block is one of " + std::string(kKinds));
  }

  // The allowed count includes the kind itself. With 2 allowed, `file a b` has three words and the
  // message names words[2], "b".
  Status no_more_words(const Block& block, std::size_t allowed, std::string_view usage) {
    if (block.words.size() > allowed) {
      return error_at(block.place.line, "unexpected `" + block.words[allowed] + "` after `" +
                                            block.words[0] + "`; write " + std::string(usage));
    }
    return {};
  }

  Status take_fixture(const Block& block) {
    const std::string& kind = block.words[0];
    if (!file_.steps.empty()) {
      return error_at(block.place.line,
                      "a `" + kind + "` block after the first step; fixtures come before it");
    }
    if (kind == "file") {
      if (block.words.size() < 2) {
        return error_at(block.place.line, "a `file` block names its path: ```file <path>");
      }
      if (auto done = no_more_words(block, 2, "```file <path>"); !done) return done;
      if (auto done = check_home_path(block.words[1], block.place.line); !done) return done;
      file_.fixtures.push_back(
          {Fixture::Kind::file, block.words[1], body_text(block), block.place.line});
      return {};
    }
    if (auto done = no_more_words(block, 1, "one path a line in the block"); !done) return done;
    const auto fixture_kind = kind == "dir" ? Fixture::Kind::dir : Fixture::Kind::copy;
    // Copy sources are looked up from the case file's folder and dir paths from the home; the flag
    // picks the check and its message.
    auto paths = read_paths(block, fixture_kind == Fixture::Kind::copy);
    if (!paths) return base::fail(std::move(paths).error());
    for (PathEntry& entry : *paths) {
      file_.fixtures.push_back({fixture_kind, std::move(entry.path), {}, entry.line});
    }
    return {};
  }

  // One path a line; blank lines are allowed, an empty list is not.
  base::Result<std::vector<PathEntry>, CaseFileError> read_paths(const Block& block,
                                                                 bool beside_case_file) {
    std::vector<PathEntry> paths;
    for (std::size_t i = 0; i < block.body.size(); ++i) {
      // Lines are taken as they stand, without trimming or quotes, so blanks around a path are
      // part of it.
      const std::string_view text = block.body[i].text;
      const std::size_t number = block.body[i].number;
      if (is_blank(text)) continue;
      if (beside_case_file) {
        if (auto checked = check_relative_path(text); !checked) {
          return error_at(number,
                          "folder `" + std::string(text) +
                              "` does not stay inside the case file's folder: " + checked.error());
        }
      } else if (auto done = check_home_path(text, number); !done) {
        return base::fail(std::move(done).error());
      }
      paths.push_back({std::string(text), number});
    }
    if (paths.empty()) {
      return error_at(block.place.line,
                      "an empty `" + block.words[0] + "` block; list one path a line");
    }
    return paths;
  }

  // The step is built apart and joins file_.steps only once its whole block has been accepted, so
  // take_step_part always finds a step with a command.
  Status take_step(const Block& block) {
    if (auto done = no_more_words(block, 1, "the command and its settings in the block"); !done) {
      return done;
    }
    CaseStep step;
    bool have_command = false;
    for (const Line& line : block.body) {
      const std::string_view text = line.text;
      if (is_blank(text)) continue;
      // A lone "$" is let in here so that it gets the message about commands, not the one about
      // unexpected lines.
      if (text == "$" || text.starts_with("$ ")) {
        if (have_command) {
          return error_at(line.number,
                          "a second command in one step; each step is a `console` block of its "
                          "own");
        }
        auto words = split_words(text.substr(1));
        if (!words) return error_at(line.number, "in the command: " + words.error());
        // The size test comes first because the two indexes rely on it. For `$ kelda live a 'b c'`
        // the words are kelda, live, a and "b c", and only the last two become arguments.
        if (words->size() < 2 || (*words)[0] != "kelda" || (*words)[1] != "live") {
          return error_at(line.number, "a command runs the program: `$ kelda live <arguments>`");
        }
        step.args.assign(std::make_move_iterator(words->begin() + 2),
                         std::make_move_iterator(words->end()));
        // This is the command's line, not the fence's; later messages about the step point here.
        step.line = line.number;
        have_command = true;
        continue;
      }
      if (text.starts_with('#')) {
        if (auto done = take_setting(line, have_command, step); !done) return done;
        continue;
      }
      return error_at(line.number,
                      "unexpected line in a step; a step holds `$ kelda live ...` and `# cwd:`, "
                      "`# env:`, `# exit:` lines, and what the program prints goes in a stdout "
                      "or stderr block after it");
    }
    if (!have_command) {
      return error_at(block.place.line,
                      "a step without a command; add the line `$ kelda live <arguments>`");
    }
    file_.steps.push_back(std::move(step));
    return {};
  }

  Status take_setting(const Line& line, bool after_command, CaseStep& step) {
    // The first colon ends the key, so later ones stay in the value: "# env: A=b:c" gives key
    // "env" and value "A=b:c" once its leading blank is gone. The trim also takes blanks at the
    // end of the line, so a variable's value cannot end in one.
    const std::string_view setting = trim_blanks(line.text.substr(1));
    const std::size_t colon = setting.find(':');
    const std::string_view key =
        colon == std::string_view::npos ? setting : setting.substr(0, colon);
    // The key is compared untrimmed, so "# cwd : x" is unknown. There are no free comments in a
    // step: every line starting with # has to be a setting.
    if (colon == std::string_view::npos || (key != "cwd" && key != "env" && key != "exit")) {
      return error_at(line.number, "unknown setting `" + std::string(line.text) +
                                       "`; a step knows `# cwd: <folder>`, `# env: NAME=value` "
                                       "and `# exit: <code>`");
    }
    std::string_view value = setting.substr(colon + 1);
    // For a value that is empty or all blanks the search gives npos, and the minimum turns that
    // into removing everything.
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
    if (key == "exit") {
      if (!after_command) return error_at(line.number, "`# exit:` goes after the command");
      if (step.exit) return error_at(line.number, "a second `# exit:` in one step");
      value = trim_blanks(value);
      const auto code = text::parse_i32(value);
      if (!code) {
        return error_at(line.number, "exit code `" + std::string(value) +
                                         "` is no whole number from -2147483648 to 2147483647 (" +
                                         code.error() + ")");
      }
      // The value is still a view into the line, so the pointer difference is its column. With "#
      // exit: 3" starting at offset 100 the span is 108 to 109, and the rewriter replaces just
      // those bytes.
      const std::size_t at = line.begin + static_cast<std::size_t>(value.data() - line.text.data());
      step.exit = ExpectedExit{*code, line.number, {at, at + value.size()}};
      return {};
    }
    if (after_command) {
      return error_at(line.number, "`# " + std::string(key) + ":` goes before the command");
    }
    if (key == "cwd") {
      if (step.working_dir) return error_at(line.number, "a second `# cwd:` in one step");
      value = trim_blanks(value);
      if (auto done = check_home_path(value, line.number); !done) return done;
      step.working_dir = std::string(value);
      return {};
    }
    // The first = splits name from value, so "A=b=c" sets A to "b=c" and "A=" sets it to nothing;
    // "=b" has no name and is refused.
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos || equals == 0) {
      return error_at(line.number, "`# env:` sets one variable: `# env: NAME=value`");
    }
    const std::string_view name = value.substr(0, equals);
    for (const std::string_view reserved : kSandboxEnvNames) {
      // Case is ignored because Windows treats names that differ only in case as one variable.
      // Giving both ends of both ranges makes names of different length unequal.
      if (std::equal(name.begin(), name.end(), reserved.begin(), reserved.end(),
                     [](char a, char b) { return ascii_lower(a) == ascii_lower(b); })) {
        return error_at(line.number, "`" + std::string(name) +
                                         "` keeps the program inside its sandbox home; a case "
                                         "cannot set it");
      }
    }
    // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
    // stop before it.
    if (name.find_first_of(std::string_view(" \t\0", 3)) != std::string_view::npos) {
      return error_at(line.number, "variable name `" + std::string(name) + "` has a blank");
    }
    for (const EnvEntry& entry : step.env) {
      if (entry.name == name) {
        return error_at(line.number, "`" + std::string(name) + "` is set twice in one step");
      }
    }
    // The name has been cleared of NULs above, so one found here is in the variable's value.
    if (value.find('\0') != std::string_view::npos) {
      return error_at(line.number, "a NUL character cannot reach the program");
    }
    step.env.push_back({std::string(name), std::string(value.substr(equals + 1))});
    return {};
  }

  // How a stdout, stderr or contents block compares: the word after its kind (and path).
  base::Result<Compare, CaseFileError> compare_of(const Block& block, std::size_t at) {
    if (block.words.size() <= at) return Compare::text;
    const auto usage = [&block] {
      return "```" + block.words[0] + (block.words[0] == "contents" ? " <path>" : "") +
             " [contains|bytes]";
    };
    if (block.words.size() > at + 1) {
      // The condition above is the same one no_more_words tests, so it fails here for certain and
      // its error can be taken without a check.
      return base::fail(no_more_words(block, at + 1, usage()).error());
    }
    if (block.words[at] == "contains") return Compare::contains;
    if (block.words[at] == "bytes") return Compare::bytes;
    return error_at(block.place.line,
                    "unknown comparison `" + block.words[at] + "`; write " + usage());
  }

  base::Result<ExpectedText, CaseFileError> expected_text(const Block& block, std::size_t at) {
    auto compare = compare_of(block, at);
    if (!compare) return base::fail(std::move(compare).error());
    ExpectedText expected{body_text(block), *compare, block.place};
    // Only `contains` is refused when blank; with the other comparisons an empty body is accepted
    // as an expectation.
    if (expected.compare == Compare::contains && is_blank_text(expected.text)) {
      return error_at(block.place.line, "a `contains` block with no text checks nothing");
    }
    return expected;
  }

  // Unlike is_blank this skips line feeds too, since body_text puts one after every line, blank
  // ones included.
  static bool is_blank_text(std::string_view text) {
    return text.find_first_not_of(" \t\n") == std::string_view::npos;
  }

  Status take_step_part(const Block& block, CaseStep& step) {
    const std::string& kind = block.words[0];
    const std::size_t line = block.place.line;
    const auto again = [&] {
      return "a second `" + kind + "` block for the step at line " + std::to_string(step.line);
    };
    if (kind == "stdin") {
      if (auto done = no_more_words(block, 1, "```stdin"); !done) return done;
      // Presence counts, not content: an empty stdin block sets the text to "" and a second one is
      // still refused.
      if (step.stdin_text) return error_at(line, again());
      step.stdin_text = body_text(block);
      return {};
    }
    if (kind == "stdout" || kind == "stderr") {
      std::optional<ExpectedText>& slot = kind == "stdout" ? step.out : step.err;
      if (slot) return error_at(line, again());
      auto expected = expected_text(block, 1);
      if (!expected) return base::fail(std::move(expected).error());
      slot = std::move(*expected);
      return {};
    }
    if (kind == "contents") {
      if (block.words.size() < 2) {
        return error_at(line, "a `contents` block names its file: ```contents <path>");
      }
      const std::string& path = block.words[1];
      if (auto done = check_home_path(path, line); !done) return done;
      // Paths are compared as written, byte for byte.
      for (const ExpectedFile& file : step.files) {
        if (file.path == path) return error_at(line, "a second `contents` block for " + path);
      }
      auto expected = expected_text(block, 2);
      if (!expected) return base::fail(std::move(expected).error());
      step.files.push_back({path, std::move(*expected)});
      return {};
    }
    if (auto done = no_more_words(block, 1, "one path a line in the block"); !done) return done;
    auto paths = read_paths(block, false);
    if (!paths) return base::fail(std::move(paths).error());
    // take lets only six kinds through and four have returned above, so anything but exists is
    // absent here. Repeated blocks of these two kinds are allowed and add to the same list.
    std::vector<PathEntry>& list = kind == "exists" ? step.exists : step.absent;
    list.insert(list.end(), std::make_move_iterator(paths->begin()),
                std::make_move_iterator(paths->end()));
    return {};
  }

  base::Result<CaseFile, CaseFileError> finish() {
    if (file_.steps.empty()) {
      return error_at(1, "no step; a case runs `$ kelda live <arguments>` in a `console` block");
    }
    // One check in any step is enough for the whole case. The optionals are tested for being set,
    // so `# exit: 0` counts.
    const bool checks = std::any_of(file_.steps.begin(), file_.steps.end(), [](const CaseStep& s) {
      return s.exit || s.out || s.err || !s.files.empty() || !s.exists.empty() || !s.absent.empty();
    });
    if (!checks) {
      return error_at(file_.steps.front().line,
                      "the case checks nothing; give a step a `# exit:` line, a stdout or stderr "
                      "block, or a contents, exists or absent block");
    }
    return std::move(file_);
  }

  CaseFile file_;
};

}  // namespace

// The reader uses this to find a block's end and the rewriter to see whether a new body would end
// its block early, so both must keep sharing it. For "  ```` " and a backtick the result is indent
// 2, length 4; "```x" gives nothing, as do four leading spaces. The length has no lower limit here
// and can be 0, so callers compare it with the opening fence.
std::optional<FenceRun> closing_run(std::string_view line, char mark) {
  const std::size_t indent = run_length(line, ' ');
  if (indent > 3) return std::nullopt;
  line.remove_prefix(indent);
  const std::size_t length = run_length(line, mark);
  if (!is_blank(line.substr(length))) return std::nullopt;
  return FenceRun{indent, length};
}

std::string error_text(std::string_view file, const CaseFileError& error) {
  return std::string(file) + ":" + std::to_string(error.line) + ": " + error.what;
}

base::Result<CaseFile, CaseFileError> read_case_file(std::string_view text) {
  return Reader().read(text);
}

}  // namespace golden
