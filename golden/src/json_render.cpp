#include "golden/json_render.h"

#include <vector>

#include "golden/quoted_text.h"

namespace golden {

namespace {

// Visits a value in document order with an explicit stack instead of recursion, so that the depth
// of a received value is bounded by memory, not by the thread's stack. The writer gets:
// scalar(v) for every value that is no array or object, open(v) and close(v) around each array
// or object, key(name) before each object member, and separator() between elements.
template <class Writer>
void walk(const Json& root, Writer& writer) {
  struct Frame {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Frame> stack;
  const Json* value = &root;
  while (value != nullptr) {
    if (value->is_structured()) {
      writer.open(*value);
      stack.push_back({value, value->cbegin()});
    } else {
      writer.scalar(*value);
    }
    // The next value to write: the next element of the innermost container that has one,
    // closing every container that has none left.
    value = nullptr;
    while (value == nullptr && !stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.container->cend()) {
        writer.close(*top.container);
        stack.pop_back();
        continue;
      }
      if (top.next != top.container->cbegin()) writer.separator();
      if (top.container->is_object()) writer.key(top.next.key());
      value = &*top.next;
      ++top.next;
    }
  }
}

std::string compact_scalar(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

struct DebugWriter {
  std::string out;
  void scalar(const Json& value) {
    switch (value.type()) {
      case Json::value_t::null:
        out += "Null";
        break;
      case Json::value_t::boolean:
        out += value.get<bool>() ? "Bool(true)" : "Bool(false)";
        break;
      case Json::value_t::string:
        out += "String(";
        out += quoted_text(value.get_ref<const std::string&>());
        out += ')';
        break;
      default:
        out += "Number(";
        out += value.dump();
        out += ')';
    }
  }
  void open(const Json& value) { out += value.is_array() ? "Array([" : "Object({"; }
  void close(const Json& value) { out += value.is_array() ? "])" : "})"; }
  void key(const std::string& name) {
    out += quoted_text(name);
    out += ": ";
  }
  void separator() { out += ", "; }
};

struct CompactWriter {
  std::string out;
  void scalar(const Json& value) { out += compact_scalar(value); }
  void open(const Json& value) { out += value.is_array() ? '[' : '{'; }
  void close(const Json& value) { out += value.is_array() ? ']' : '}'; }
  void key(const std::string& name) {
    out += compact_scalar(Json(name));
    out += ':';
  }
  void separator() { out += ','; }
};

}  // namespace

std::string debug_text(const Json& value) {
  DebugWriter writer;
  walk(value, writer);
  return std::move(writer.out);
}

std::string compact_json(const Json& value) {
  CompactWriter writer;
  walk(value, writer);
  return std::move(writer.out);
}

}  // namespace golden
