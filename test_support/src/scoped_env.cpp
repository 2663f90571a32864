/*
 * Replaces an environment variable on construction and puts the earlier state back on destruction,
 * so nested scopes must end in reverse order.
 */
#include "test_support/scoped_env.h"

#include <cstdlib>

namespace test_support {

namespace {

void put_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // On Windows an empty value removes the variable.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
  // Copied before the change, because setting the variable may invalidate the pointer from getenv.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  put_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
  put_env(name_, old_);
}

}  // namespace test_support
