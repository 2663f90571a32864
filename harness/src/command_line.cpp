/*
 * Splits command-line arguments into option occurrences and free arguments, using the option table
 * to tell flags from options that take a value. One cursor is shared by the main loop and the two
 * option scanners, so a scanner that takes the next argument as its value also keeps the loop from
 * reading it again. The first error ends the scan. Repeats are collected without complaint and
 * judged separately by check_repeats.
 */
#include "command_line.h"

#include <string_view>

namespace harness {
namespace {

std::string unrecognized(std::string_view name) {
  return "Unrecognized option: '" + std::string(name) + "'";
}

std::string missing_argument(std::string_view name) {
  return "Argument to option '" + std::string(name) + "' missing";
}

// Length of the UTF-8 character that starts at `at`; a stray byte counts as one character so
// that malformed input still names something.
std::size_t char_length(std::string_view text, std::size_t at) {
  // Needs `at` inside the text. Bytes that cannot lead a character (0x80 to 0xC1, 0xF5 and up)
  // keep length 1. For example, 0xC3 0xA9 gives 2, but 0xC3 at the end of the text or before an
  // ASCII letter gives 1.
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    length = 2;
  }
  if (at + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

struct Cursor {
  std::span<const std::string> args;
  std::size_t next = 0;  // index of the next unread argument
};

// Scans one "--name[=value]" argument; `body` is what follows the two dashes.
base::Result<void, std::string> scan_long(std::string_view body, Cursor& cursor, ScannedArgs& out) {
  // Only the first '=' splits: "name=a=b" has the value "a=b", and "name=" has an empty value,
  // which still counts as given.
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  const std::optional<OptionId> id = find_long_option(name);
  if (!id) return base::fail(unrecognized(name));
  auto& slot = out.occurrences[static_cast<std::size_t>(*id)];
  if (option_row(*id).value_hint.empty()) {
    if (equals != std::string_view::npos) {
      return base::fail("Option '" + std::string(name) + "' does not take an argument");
    }
    // A flag stores an empty string per occurrence, so that given() and the repeat check can count
    // it.
    slot.emplace_back();
  } else if (equals != std::string_view::npos) {
    slot.emplace_back(body.substr(equals + 1));
  } else if (cursor.next < cursor.args.size()) {
    // Taken whatever it looks like, even when it starts with a dash or is "--".
    slot.push_back(cursor.args[cursor.next++]);
  } else {
    return base::fail(missing_argument(name));
  }
  return {};
}

// Scans one "-abc" group; `group` is what follows the dash. An option that takes a value takes
// the rest of the group, or the next argument when nothing follows it.
base::Result<void, std::string> scan_short(std::string_view group, Cursor& cursor,
                                           ScannedArgs& out) {
  std::size_t at = 0;
  while (at < group.size()) {
    const std::string_view name = group.substr(at, char_length(group, at));
    at += name.size();
    const std::optional<OptionId> id = find_short_option(name);
    if (!id) return base::fail(unrecognized(name));
    auto& slot = out.occurrences[static_cast<std::size_t>(*id)];
    if (option_row(*id).value_hint.empty()) {
      slot.emplace_back();
    } else if (at < group.size()) {
      // With a value-taking b, "-abc" gives b the value "c"; an '=' is not special here, so "-b=c"
      // gives it "=c".
      slot.emplace_back(group.substr(at));
      return {};
    } else if (cursor.next < cursor.args.size()) {
      slot.push_back(cursor.args[cursor.next++]);
    } else {
      return base::fail(missing_argument(name));
    }
  }
  return {};
}

}  // namespace

base::Result<ScannedArgs, std::string> scan_arguments(std::span<const std::string> args) {
  ScannedArgs out;
  Cursor cursor{args, 0};
  bool options_ended = false;
  while (cursor.next < args.size()) {
    const std::string& arg = args[cursor.next++];
    // A lone "-" and an empty argument are free arguments; the size test also makes view[1] below
    // valid.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      out.free.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const std::string_view view(arg);
    auto scanned = view[1] == '-' ? scan_long(view.substr(2), cursor, out)
                                  : scan_short(view.substr(1), cursor, out);
    if (!scanned) return base::fail(std::move(scanned).error());
  }
  return out;
}

base::Result<void, std::string> check_repeats(const ScannedArgs& scanned) {
  for (const OptionRow& option : kOptionTable) {
    // value() reads only the first occurrence, so without this check later ones would be dropped
    // silently.
    if (!option.repeatable && scanned.of(option.id).size() > 1) {
      const std::string_view name = option.long_name.empty() ? option.short_name : option.long_name;
      return base::fail("Option '" + std::string(name) + "' given more than once");
    }
  }
  return {};
}

}  // namespace harness
