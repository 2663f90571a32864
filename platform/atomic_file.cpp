// What AtomicFile does the same way on every OS; creating, writing and committing are in
// posix/files.cpp and windows/files.cpp.

#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace platform {

base::Result<void, std::error_code> write_file_atomic(const std::string& path,
                                                      std::string_view bytes) {
  auto file = AtomicFile::create(path);
  if (!file) return base::fail(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->commit();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      handle_(std::exchange(other.handle_, -1)) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temp_ = std::move(other.temp_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

AtomicFile::~AtomicFile() {
  discard();
}

}  // namespace platform
