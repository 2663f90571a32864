#pragma once
// The one way to say "a value, or why not": Result<T, E> holds either a T or an E. Exceptions stay
// for the harness's stop mechanisms and the OS boundary; everything else returns a Result.
//
// std::optional means "maybe absent", never "error": a lookup that may find nothing returns an
// optional, and anything that can fail returns a Result, also when success carries nothing
// (Result<void, E>) and also when the absent case is a success (Result<std::optional<T>, E>).
// Neither an empty string nor a bare error code stands for success. The intended call site
// handles the failure first and then uses the value:
//
//   base::Result<Config, std::string> load(const std::string& path) {
//     const auto bytes = platform::read_file(path);
//     if (!bytes) return base::fail(path + ": " + bytes.error().message());
//     return parse_config(*bytes);
//   }

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// The failing side of a Result, named at the return site: `return base::fail(reason);`.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool has_value() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  // Precondition: has_value().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Precondition: !has_value().
  E& error() & { return std::get<1>(state_); }
  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  bool operator==(const Result&) const = default;

 private:
  std::variant<T, E> state_;
};

// Success with nothing to return, or the reason it failed.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename F>
  Result(Failure<F> failure) : error_(std::move(failure.error)) {}

  bool has_value() const noexcept { return !error_.has_value(); }
  explicit operator bool() const noexcept { return has_value(); }

  // Precondition: !has_value().
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return *std::move(error_); }

  bool operator==(const Result&) const = default;

 private:
  std::optional<E> error_;
};

}  // namespace base
