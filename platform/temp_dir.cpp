// The owning temporary directory, apart from its creation (which is per OS).

#include <utility>

#include "platform/platform.h"

namespace platform {

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    (void)remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempDir::~TempDir() {
  (void)remove();
}

base::Result<void, std::error_code> TempDir::remove() {
  if (path_.empty()) return {};
  const std::string path = std::exchange(path_, {});
  return remove_tree(path);
}

}  // namespace platform
