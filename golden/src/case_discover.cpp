// The case files of a folder, from one listing of its tree.

#include "golden/case_discover.h"

#include <algorithm>
#include <string_view>

#include "golden/locate.h"
#include "platform/platform.h"

namespace golden {

namespace {

constexpr std::string_view kCaseSuffix = ".md";
constexpr std::string_view kFixtureSuffix = ".in";

// Whether a listed path is a case file's: no part hidden, no folder of fixtures on the way.
bool is_case_path(std::string_view path) {
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.starts_with('.')) return false;
    if (slash == std::string_view::npos) {
      return part.size() > kCaseSuffix.size() && part.ends_with(kCaseSuffix);
    }
    if (part.ends_with(kFixtureSuffix)) return false;
    start = slash + 1;
  }
}

}  // namespace

base::Result<std::vector<CaseFileEntry>, std::error_code> find_case_files(
    const std::string& folder, const std::string& shown) {
  const auto listed = platform::list_tree(folder);
  if (!listed) return base::fail(listed.error());
  std::vector<CaseFileEntry> found;
  for (const platform::TreeEntry& entry : *listed) {
    if (!is_case_path(entry.path)) continue;
    const std::string path = platform::join_path(folder, entry.path);
    // A link stands for what it leads to: runfiles trees are made of links to the sources.
    if (entry.kind != platform::TreeEntry::Kind::file &&
        (entry.kind != platform::TreeEntry::Kind::link ||
         !platform::path_exists(path, platform::Links::followed).value_or(false))) {
      continue;
    }
    found.push_back({entry.path.substr(0, entry.path.size() - kCaseSuffix.size()), path,
                     parent_dir(path), shown + "/" + entry.path});
  }
  std::sort(found.begin(), found.end(),
            [](const CaseFileEntry& a, const CaseFileEntry& b) { return a.name < b.name; });
  return found;
}

}  // namespace golden
