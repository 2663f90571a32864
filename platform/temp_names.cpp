// The name of write_file_atomic's temporary file, apart from its unique part (which is per OS),
// and the sweep of the ones whose writer ended.

#include "temp_names.h"

#include <charconv>
#include <vector>

#include "platform/platform.h"

namespace platform::detail {

namespace {
constexpr std::string_view kStart = ".tmp-";
}

std::string atomic_temp_prefix(std::uint32_t pid) {
  return std::string(kStart) + std::to_string(pid) + "-";
}

std::optional<std::uint32_t> atomic_temp_owner(std::string_view name) {
  if (!name.starts_with(kStart)) return std::nullopt;
  name.remove_prefix(kStart.size());
  std::uint32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  const std::string_view rest(end, static_cast<std::size_t>(name.data() + name.size() - end));
  // Digits only (no sign, no leading zero), then "-" and the unique part.
  if (error != std::errc() || pid == 0 || name.front() == '0' || rest.size() < 2 ||
      rest.front() != '-') {
    return std::nullopt;
  }
  return pid;
}

}  // namespace platform::detail

namespace platform {

base::Result<std::vector<std::string>, std::error_code> remove_stale_temp_files(
    const std::string& dir) {
  const auto names = directory_entries(dir);
  if (!names) return base::fail(names.error());
  std::vector<std::string> removed;
  const std::uint32_t self = process_id();
  for (const std::string& name : *names) {
    const std::optional<std::uint32_t> owner = detail::atomic_temp_owner(name);
    if (!owner || *owner == self || detail::process_running(*owner)) continue;
    const auto gone = detail::remove_regular_file(join_path(dir, name));
    if (!gone) return base::fail(gone.error());
    if (*gone) removed.push_back(name);
  }
  return removed;
}

}  // namespace platform
