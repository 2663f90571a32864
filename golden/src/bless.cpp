// Rewriting golden files from received output, only where they differ.

#include "golden/bless.h"

#include "golden/settings.h"
#include "platform/platform.h"

namespace golden {

namespace {

// A name that stays inside its directory: no separator, not "." or "..", no NUL, no drive.
bool is_plain_file_name(std::string_view name) {
  // The two dot names hold no forbidden character, so the search below would let them pass.
  if (name.empty() || name == "." || name == "..") return false;
  // The length is given because the set ends in a NUL, which a view made from the bare literal
  // would stop at and lose.
  return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

}  // namespace

// Only an unset CI or exactly `force` permits the bless; any other value refuses it, `false` and
// the empty string included.
base::Result<void, std::string> bless_permitted(const std::optional<std::string>& ci) {
  if (!ci || *ci == "force") return {};
  return base::fail("GOLDEN_LIVE_BLESS=1 refused: CI is set (to \"" + *ci +
                    "\"), and a CI run must not rewrite the golden files it judges; set CI=force "
                    "to bless anyway");
}

// Refused only when a runfiles tree is set and no workspace is: outside Bazel the first is
// missing, and `bazel run` provides the second.
base::Result<void, std::string> bless_reaches_the_workspace(const BazelSite& site) {
  if (!site.test_srcdir || site.build_workspace) return {};
  return base::fail(
      "GOLDEN_LIVE_BLESS=1 refused: under `bazel test` the golden files are links in the "
      "runfiles tree, which bless must not replace, and the workspace is out of reach; bless "
      "through `bazel run`, which writes the workspace's golden files: GOLDEN_LIVE_BLESS=1 bazel "
      "run " +
      site.test_target.value_or("<target>"));
}

// Nothing is written until the name, the link check and the comparison have all passed, and any
// error on the way returns with the file untouched. Equal bytes end in `unchanged` without a
// write.
base::Result<BlessChange, BlessError> bless_file(const std::string& dir, std::string_view file_name,
                                                 std::string_view bytes) {
  // Checked before the name is joined to dir, so a name such as `../x` never becomes a path.
  if (!is_plain_file_name(file_name)) {
    return base::fail(BlessError{"refusing to bless \"" + std::string(file_name) +
                                 "\": not a plain file name inside " + dir});
  }
  const std::string path = platform::join_path(dir, file_name);
  const auto exists = platform::path_exists(path);
  if (!exists) return base::fail(BlessError{path + ": " + exists.error().message()});
  const auto link = platform::is_link(path);
  if (!link) return base::fail(BlessError{path + ": " + link.error().message()});
  // This comes before the read and the comparison, so a link is refused even when the bytes behind
  // it already match.
  if (*link) {
    return base::fail(BlessError{"refusing to bless " + path +
                                 ": it is a link, and bless replaces files, never links (under "
                                 "Bazel, bless through `bazel run`)"});
  }
  if (*exists) {
    const auto current = platform::read_file(path);
    if (!current) return base::fail(BlessError{path + ": " + current.error().message()});
    if (*current == bytes) return BlessChange::unchanged;
  }
  if (auto written = platform::write_file_atomic(path, bytes); !written) {
    return base::fail(BlessError{path + ": " + written.error().message()});
  }
  // `exists` holds the answer from before the write; asking again here would find the file in both
  // cases.
  return *exists ? BlessChange::updated : BlessChange::created;
}

// Without a bless request neither CI nor the Bazel site matters. With one, the CI refusal is
// reported first when both apply.
base::Result<void, std::string> bless_allowed(const Settings& settings) {
  if (!settings.bless) return {};
  if (auto permitted = bless_permitted(settings.ci); !permitted) return permitted;
  return bless_reaches_the_workspace({.test_srcdir = settings.test_srcdir,
                                      .build_workspace = settings.build_workspace,
                                      .test_target = settings.test_target});
}

// The result of reading the settings is checked before settings() is used, so a setting that
// cannot be read is reported as its own refusal.
base::Result<void, std::string> startup_refusal() {
  if (const auto& read = process_settings(); !read) return base::fail(read.error());
  return bless_allowed(settings());
}

// Meant for a bless that wrote the file: every value but `created` reads as updated.
std::string bless_line(BlessChange change, std::string_view shown_path) {
  return "blessed " + std::string(shown_path) +
         (change == BlessChange::created ? " (created)\n" : " (updated)\n");
}

std::string left_alone_line(std::string_view shown_path) {
  return "bless: left " + std::string(shown_path) +
         " alone: the program under test was ended before it finished\n";
}

std::string swept_line(std::string_view shown_path) {
  return "bless: removed " + std::string(shown_path) + ", left by a bless that was cut short\n";
}

}  // namespace golden
