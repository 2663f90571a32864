// The name of write_file_atomic's temporary file, apart from its unique part (which is per OS).

#include "temp_names.h"

#include <charconv>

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
