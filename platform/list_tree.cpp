// Listing a directory tree: the walk, the same on every system. It is iterative, so any depth
// is fine, and reads one directory at a time, whole, before it goes on.

#include <iterator>

#include "list_directory.h"
#include "platform/platform.h"

namespace platform {

base::Result<std::vector<TreeEntry>, std::error_code> list_tree(const std::string& root) {
  std::vector<TreeEntry> listed;
  // Entries still to list, the next one last: a directory's entries go on top when it is listed.
  std::vector<TreeEntry> pending;
  std::string rel;
  for (;;) {
    auto entries = detail::list_directory(root, rel);
    if (!entries) return base::fail(entries.error());
    pending.insert(pending.end(), std::make_move_iterator(entries->rbegin()),
                   std::make_move_iterator(entries->rend()));
    // The next directory to read: entries are listed until one is met.
    for (;;) {
      if (pending.empty()) return listed;
      listed.push_back(std::move(pending.back()));
      pending.pop_back();
      if (listed.back().kind == TreeEntry::Kind::directory) break;
    }
    rel = listed.back().path;
  }
}

}  // namespace platform
