// The golden files this run read, and those it did not.

#include "golden/orphans.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "golden/settings.h"
#include "platform/platform.h"
#include "warn.h"

namespace golden {
namespace {

// The paths of the golden files read so far: the run's, kept for the process.
struct Reads {
  std::mutex mutex;
  std::set<std::string> paths;
};

Reads& reads() {
  static Reads all;
  return all;
}

}  // namespace

void note_read(const std::string& path) {
  if (!settings().orphans) return;
  Reads& all = reads();
  const std::lock_guard lock(all.mutex);
  all.paths.insert(path);
}

bool report_unread_goldens(const std::string& dir, std::string_view shown_dir) {
  auto names = platform::directory_entries(dir);
  if (!names) {
    warn("error: " + std::string(kOrphansVar) + "=1: cannot list " + std::string(shown_dir) + ": " +
         names.error().message());
    return false;
  }
  std::sort(names->begin(), names->end());
  Reads& all = reads();
  const std::lock_guard lock(all.mutex);
  bool none = true;
  for (const std::string& name : *names) {
    if (name.starts_with(".") || all.paths.contains(platform::join_path(dir, name))) continue;
    none = false;
    warn("error: " + std::string(shown_dir) + "/" + name + ": no case read this golden file (" +
         kOrphansVar + "=1); remove it, or name it after the case that should read it");
  }
  return none;
}

}  // namespace golden
