// Finding the golden files and the program under test from the build tree, Bazel's runfiles or a
// relocated copy.

#include "golden/locate.h"

#include <algorithm>

#include "platform/platform.h"

namespace golden {

namespace {

// Picks one path for a golden file or program out of the places it may be in, and shortens paths
// for messages. locate gets the run's state and the existence test as arguments, so the order of
// its candidates alone decides which existing file wins. parent_dir and shown_path work on the
// text of a path and accept both kinds of slash.
bool is_separator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

std::string locate(const Place& place, const RunSite& site,
                   const std::function<bool(const std::string&)>& exists) {
  if (site.bless_workspace && !place.runfiles.empty()) {
    const std::string candidate = platform::join_path(*site.bless_workspace, place.runfiles);
    if (exists(candidate)) return candidate;
  }
  if (site.test_srcdir && !site.test_srcdir->empty() && !place.runfiles.empty()) {
    const std::string workspace = platform::join_path(
        *site.test_srcdir, site.test_workspace.value_or(std::string("__main__")));
    const std::string candidate = platform::join_path(workspace, place.runfiles);
    if (exists(candidate)) return candidate;
  }
  if (exists(place.built)) return place.built;
  if (!site.executable.empty() && !place.beside.empty()) {
    const std::string candidate = platform::join_path(parent_dir(site.executable), place.beside);
    if (exists(candidate)) return candidate;
  }
  // Nothing was found: the build path comes back all the same, so a caller must cope with a path
  // that names no file.
  return place.built;
}

// Separators before the last name go too, but a leading one stays: `a//b` gives `a`, `/x` gives
// `/`, and `x` gives an empty string.
std::string parent_dir(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1])) --end;
  while (end > 1 && is_separator(path[end - 1])) --end;
  return path.substr(0, end);
}

std::string shown_path(const std::string& path, std::initializer_list<std::string> roots) {
  std::string shown = path;
  for (const std::string& root : roots) {
    if (root.empty() || path.size() <= root.size() || !path.starts_with(root)) continue;
    std::size_t start = root.size();
    // The root must end at a separator: root `/w` shortens `/w/a` to `a` but leaves `/w2/a` whole.
    if (!is_separator(root.back()) && !is_separator(path[start])) continue;
    while (start < path.size() && is_separator(path[start])) ++start;
    shown = path.substr(start);
    break;
  }
  // One separator throughout: on Windows the joined path mixes "/" from the tree with "\".
  std::replace(shown.begin(), shown.end(), '\\', '/');
  return shown;
}

}  // namespace golden
