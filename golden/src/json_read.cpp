#include "golden/json_read.h"

#include <utility>
#include <vector>

#include "text/text.h"

namespace golden {

namespace {

// The reader's message without its "[json.exception.<kind>.<N>] " tag; the rest describes the
// error.
std::string description_of(const Json::exception& error) {
  std::string_view description = error.what();
  if (description.starts_with('[')) {
    const std::size_t end = description.find("] ");
    if (end != std::string_view::npos) description.remove_prefix(end + 2);
  }
  return std::string(description);
}

// Builds the value from the reader's events with an explicit stack. The reader's own builder
// adds object members one by one to a vector of (const key, value) pairs, which cannot be moved,
// so every growth of an object copies the members already in it, and a copy recurses per level:
// a deep member followed by another member overflows the stack. Here an object's members are
// gathered first and placed into storage reserved at the final size, so nothing is copied.
class Builder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return add(Json()); }
  bool boolean(bool value) { return add(Json(value)); }
  bool number_integer(number_integer_t value) { return add(Json(value)); }
  bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
  bool number_float(number_float_t value, const string_t&) { return add(Json(value)); }
  bool string(string_t& value) { return add(Json(std::move(value))); }
  bool binary(binary_t&) {
    error_ = "binary values are no JSON text";  // only binary formats produce them
    return false;
  }

  bool start_object(std::size_t) {
    open_.push_back({.is_object = true});
    return true;
  }
  bool key(string_t& name) {
    open_.back().key = std::move(name);
    return true;
  }
  bool end_object() {
    Frame frame = std::move(open_.back());
    open_.pop_back();
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(frame.members.size());
    for (auto& [name, value] : frame.members) {
      // A repeated name keeps its first place and takes the last value, as the reader does.
      const auto found = members.find(name);
      if (found != members.end()) {
        found->second = std::move(value);
      } else {
        members.emplace(name, std::move(value));
      }
    }
    return add(std::move(object));
  }

  bool start_array(std::size_t) {
    open_.push_back({.is_object = false});
    return true;
  }
  bool end_array() {
    Frame frame = std::move(open_.back());
    open_.pop_back();
    Json array = Json::array();
    array.get_ref<Json::array_t&>() = std::move(frame.elements);
    return add(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    error_ = description_of(error);
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  struct Frame {
    bool is_object = false;
    std::vector<Json> elements{};                         // of an array
    std::vector<std::pair<std::string, Json>> members{};  // of an object, in order
    std::string key{};                                    // the member being read
  };

  bool add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Frame& top = open_.back(); top.is_object) {
      top.members.emplace_back(std::move(top.key), std::move(value));
    } else {
      top.elements.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Frame> open_;
  Json root_;
  std::string error_;
};

}  // namespace

base::Result<Json, std::string> read_json(std::string_view text) {
  const std::string_view trimmed = text::trim_white_space(text);
  Builder builder;
  try {
    // Strict: anything after the first complete value is an error.
    if (!Json::sax_parse(trimmed.begin(), trimmed.end(), &builder)) {
      return base::fail(builder.error());
    }
  } catch (const Json::exception& error) {
    return base::fail(description_of(error));
  }
  return std::move(builder.root());
}

}  // namespace golden
