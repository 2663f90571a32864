#pragma once
// Golden files that no case read: leftovers of a renamed or removed case, found when
// GOLDEN_LIVE_ORPHANS=1 and a run of the whole table has passed.
#include <string>
#include <string_view>

namespace golden {

// Notes that this run read the golden file at `path`; only with GOLDEN_LIVE_ORPHANS. Any thread.
void note_read(const std::string& path);

// Writes on standard error one line for each file in `dir` that this run did not read, named
// below `shown_dir` (the directory as people read it); hidden files (a name starting with ".",
// such as a bless's temporary file) are not judged. Returns true when there is none; a
// directory that cannot be listed is said so and counts as a failure.
bool report_unread_goldens(const std::string& dir, std::string_view shown_dir);

}  // namespace golden
