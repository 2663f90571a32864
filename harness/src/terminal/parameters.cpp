// The terminfo parameter language: a stack machine driven by "%" codes; and padding marks, which
// ask for delays on slow terminals and vanish without delay characters.

#include "terminal/parameters.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace harness::terminal {
namespace {

// Width and precision beyond this are treated as malformed rather than allocated.
constexpr int kMaxFieldWidth = 10000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}

// Wrapping 32-bit arithmetic: overflow in a description must not be undefined behaviour.
std::int32_t wrap(std::uint32_t v) {
  return static_cast<std::int32_t>(v);
}
// Additions and products are formed on these unsigned values and go back through wrap():
// 2147483647 + 1 becomes 0x80000000, which reads as -2147483648.
std::uint32_t bits(std::int32_t v) {
  return static_cast<std::uint32_t>(v);
}

// The state of one expansion. The stack and lower-case variables start afresh with each Machine,
// while `code` and `statics` only refer to the caller's data, which must outlive it.
struct Machine {
  Machine(std::string_view c, StaticVariables& s) : code(c), statics(s) {}

  std::string_view code;
  std::size_t pos = 0;
  // Value-initialised to the first alternative of the variant, so a parameter that was not passed
  // reads as the number 0.
  std::array<ParamValue, 9> params{};
  std::vector<ParamValue> stack;
  std::array<ParamValue, 26> dynamic{};
  StaticVariables& statics;
  std::string out;

  void push(ParamValue v) { stack.push_back(std::move(v)); }
  void push(std::int32_t v) { stack.emplace_back(v); }

  ParamValue pop() {
    // The number 0 serves both readers: pop_number() returns it as is, and pop_string() turns it
    // into "".
    if (stack.empty()) return std::int32_t{0};
    ParamValue v = std::move(stack.back());
    stack.pop_back();
    return v;
  }
  // A string where a number is wanted counts as 0, and the other way round as "".
  std::int32_t pop_number() {
    ParamValue v = pop();
    const auto* n = std::get_if<std::int32_t>(&v);
    return n ? *n : 0;
  }
  std::string pop_string() {
    ParamValue v = pop();
    auto* s = std::get_if<std::string>(&v);
    return s ? std::move(*s) : std::string();
  }

  bool at_end() const { return pos >= code.size(); }
  // Does no bounds check, so at_end() must be false before each call.
  char next() { return code[pos++]; }
  bool next_is(char c) const { return pos < code.size() && code[pos] == c; }
};

// ---- printf-like output -------------------------------------------------------------------------

struct FieldSpec {
  std::string flags;  // any of "-+# "
  std::string width;  // digits as written; a leading 0 asks for zero padding, as in printf
  // Empty optional means no "." was given; an empty string means a "." without digits, which
  // counts as 0, so "%.s" prints nothing.
  std::optional<std::string> precision;
  char conversion = 'd';
};

int to_int(const std::string& digits) {
  int v = 0;
  for (char c : digits) {
    v = v * 10 + (c - '0');
    // Stopping here keeps `v` from overflowing on long digit runs: it is at most 10000 before the
    // next multiplication. "123456789" returns 10001 after its fifth digit.
    if (v > kMaxFieldWidth) return kMaxFieldWidth + 1;
  }
  return v;
}

// Parses "[:][flags][width][.precision]conversion" after a "%"; nullopt when malformed, with the
// position left after whatever was consumed.
std::optional<FieldSpec> parse_field(Machine& m) {
  FieldSpec spec;
  bool colon = false;
  if (m.next_is(':')) {
    colon = true;
    ++m.pos;
  }
  // Without the colon "-" and "+" are the subtraction and addition codes, so only "#" and " "
  // can open a field there.
  while (!m.at_end()) {
    char c = m.code[m.pos];
    bool flag = c == '#' || c == ' ' || (colon && (c == '-' || c == '+'));
    if (!flag) break;
    if (spec.flags.find(c) == std::string::npos) spec.flags += c;
    ++m.pos;
  }
  while (!m.at_end() && is_digit(m.code[m.pos])) spec.width += m.next();
  if (m.next_is('.')) {
    ++m.pos;
    spec.precision.emplace();
    while (!m.at_end() && is_digit(m.code[m.pos])) *spec.precision += m.next();
  }
  if (m.at_end()) return std::nullopt;
  char conv = m.next();
  if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X' && conv != 's') {
    return std::nullopt;
  }
  spec.conversion = conv;
  // Checked once the conversion character is consumed, so an oversized field vanishes as a whole
  // instead of leaving its tail as text. The caller has popped nothing yet, so its operand stays
  // on the stack.
  if (to_int(spec.width) > kMaxFieldWidth) return std::nullopt;
  if (spec.precision && to_int(*spec.precision) > kMaxFieldWidth) return std::nullopt;
  return spec;
}

std::string format_number(const FieldSpec& spec, std::int32_t value) {
  // Rebuilds the field without the colon, which printf does not know: "%:-5.3d" becomes "%-5.3d".
  std::string format = "%" + spec.flags + spec.width;
  if (spec.precision) format += "." + *spec.precision;
  format += spec.conversion;
  // Room for the field and for the longest 32-bit number with its sign or prefix.
  const int field = std::max(to_int(spec.width), spec.precision ? to_int(*spec.precision) : 0);
  std::string buffer(static_cast<std::size_t>(field) + 32, '\0');
  int n = 0;
  // The format is built only from validated flags, digits and conversions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (spec.conversion == 'd') {
    n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
  } else {
    // The other conversions take an unsigned argument, so -1 under "%x" prints as ffffffff.
    n = std::snprintf(buffer.data(), buffer.size(), format.c_str(), bits(value));
  }
#pragma GCC diagnostic pop
  // The count excludes the terminating NUL, so a count equal to the buffer size already means the
  // text was cut.
  if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

// Lengths count bytes, and precision cuts before width pads: "%5.2s" of "abc" gives three spaces
// and "ab". Padding is spaces even when the width starts with 0.
std::string format_string(const FieldSpec& spec, std::string value) {
  if (spec.precision) {
    auto limit = static_cast<std::size_t>(to_int(*spec.precision));
    if (value.size() > limit) value.resize(limit);
  }
  auto width = static_cast<std::size_t>(to_int(spec.width));
  if (value.size() < width) {
    std::string pad(width - value.size(), ' ');
    bool left = spec.flags.find('-') != std::string::npos;
    value = left ? value + pad : pad + value;
  }
  return value;
}

// ---- conditionals
// ---------------------------------------------------------------------------------

// Moves past the "%e" or "%;" that belongs to the current "%?" (stopping at "%e" only when
// `stop_at_else`), skipping nested conditionals and the operands of "%'c'" and "%{nn}".
void skip_branch(Machine& m, bool stop_at_else) {
  // Counts the "%?" opened inside the skipped text. In "a%?b%ec%;d%ef" the first "%e" is met at
  // depth 1 and passed over; the skip ends after the second.
  int depth = 0;
  while (!m.at_end()) {
    // Codes are consumed in pairs, so the second "%" of "%%e" cannot be mistaken for the start of
    // an else.
    if (m.next() != '%' || m.at_end()) continue;
    char c = m.next();
    if (c == '?') {
      ++depth;
    } else if (c == ';') {
      if (depth == 0) return;
      --depth;
    } else if (c == 'e' && depth == 0 && stop_at_else) {
      return;
    } else if (c == '\'') {
      // The quoted character is passed unseen, because it may itself be "%".
      if (!m.at_end()) ++m.pos;
      if (m.next_is('\'')) ++m.pos;
    } else if (c == '{') {
      while (!m.at_end() && m.next() != '}') {
      }
    }
  }
}

// ---- one "%" code
// ---------------------------------------------------------------------------------

void binary(Machine& m, char op) {
  // The right operand was pushed last and comes off first: "%p1%p2%-" with 7 and 2 pops b = 2,
  // then a = 7, and pushes 5.
  std::int32_t b = m.pop_number();
  std::int32_t a = m.pop_number();
  std::int32_t r = 0;
  switch (op) {
    case '+':
      r = wrap(bits(a) + bits(b));
      break;
    case '-':
      r = wrap(bits(a) - bits(b));
      break;
    case '*':
      r = wrap(bits(a) * bits(b));
      break;
    // Division by zero gives 0; dividing by -1 negates with wrap-around, so INT_MIN stays put.
    case '/':
      r = b == 0 ? 0 : b == -1 ? wrap(0u - bits(a)) : a / b;
      break;
    case 'm':
      // Any remainder by -1 is 0, and computing INT_MIN % -1 directly would be undefined.
      r = (b == 0 || b == -1) ? 0 : a % b;
      break;
    case '&':
      r = a & b;
      break;
    case '|':
      r = a | b;
      break;
    case '^':
      r = a ^ b;
      break;
    case '=':
      r = a == b;
      break;
    case '>':
      r = a > b;
      break;
    case '<':
      r = a < b;
      break;
    case 'A':
      r = a && b;
      break;
    case 'O':
      r = a || b;
      break;
  }
  m.push(r);
}

// Entered with the position just after the "%". The code is only peeked at, and each case advances
// past it, because parse_field() must still see the first character of a field.
void step_percent(Machine& m) {
  if (m.at_end()) return;  // a lone "%" at the end produces nothing
  char c = m.code[m.pos];
  switch (c) {
    case '%':
      ++m.pos;
      m.out += '%';
      return;
    case 'c':
      ++m.pos;
      // Only the low byte is written: 321 gives "A", and 0 gives a NUL byte, which the output
      // string can hold.
      m.out += static_cast<char>(m.pop_number());
      return;
    case 'p':
      ++m.pos;
      if (!m.at_end() && m.code[m.pos] >= '1' && m.code[m.pos] <= '9') {
        // "%p1" reads index 0. After any other character nothing is pushed and that character
        // stays unread, so "%p0" prints "0".
        m.push(m.params[static_cast<std::size_t>(m.next() - '1')]);
      }
      return;
    case 'P':
    case 'g': {
      ++m.pos;
      if (m.at_end()) return;
      char name = m.code[m.pos];
      ParamValue* var = nullptr;
      if (is_lower(name)) var = &m.dynamic[static_cast<std::size_t>(name - 'a')];
      if (is_upper(name)) var = &m.statics.values[static_cast<std::size_t>(name - 'A')];
      // Without a letter the stack is untouched and the character is later copied as ordinary
      // text.
      if (!var) return;
      ++m.pos;
      if (c == 'P') {
        *var = m.pop();
      } else {
        m.push(*var);
      }
      return;
    }
    case '\'':
      ++m.pos;
      if (m.at_end()) return;
      // Going through unsigned char keeps bytes above 127 positive: 0xE9 pushes 233.
      m.push(static_cast<std::int32_t>(static_cast<unsigned char>(m.next())));
      if (m.next_is('\'')) ++m.pos;
      return;
    case '{': {
      ++m.pos;
      // Unsigned, so an overlong constant wraps: 4294967296 becomes 0. "%{}" pushes 0 as well.
      std::uint32_t v = 0;
      while (!m.at_end() && is_digit(m.code[m.pos])) v = v * 10 + bits(m.next() - '0');
      if (m.next_is('}')) ++m.pos;
      m.push(wrap(v));
      return;
    }
    case 'l':
      ++m.pos;
      // A number on top of the stack has length 0, since pop_string() reads it as "".
      m.push(static_cast<std::int32_t>(m.pop_string().size()));
      return;
    case '+':
    case '-':
    case '*':
    case '/':
    case 'm':
    case '&':
    case '|':
    case '^':
    case '=':
    case '>':
    case '<':
    case 'A':
    case 'O':
      ++m.pos;
      binary(m, c);
      return;
    case '!':
      ++m.pos;
      m.push(m.pop_number() == 0);
      return;
    case '~':
      ++m.pos;
      m.push(~m.pop_number());
      return;
    case 'i':
      ++m.pos;
      // Turns zero-based coordinates into one-based ones: "%i%p1%d;%p2%d" with 4 and 9 prints
      // "5;10". It must run before the "%p" codes, which push copies; string parameters are left
      // alone.
      for (std::size_t i = 0; i < 2; ++i) {
        if (auto* n = std::get_if<std::int32_t>(&m.params[i])) *n = wrap(bits(*n) + 1);
      }
      return;
    // These only mark the bounds of a conditional for skip_branch(); the decision falls at "%t".
    case '?':
    case ';':
      ++m.pos;
      return;
    case 't':
      ++m.pos;
      // For "%?%p1%tA%eB%;" a zero parameter resumes after "%e" and prints B. Otherwise A is
      // printed and the "%e" that follows skips B.
      if (m.pop_number() == 0) skip_branch(m, true);
      return;
    case 'e':
      ++m.pos;
      // Not stopping at a further "%e" passes over the rest of an else-if chain, up to its "%;" or
      // the end of the string.
      skip_branch(m, false);
      return;
    default:
      break;
  }
  if (c == ':' || c == '#' || c == ' ' || c == '.' || is_digit(c) || c == 'd' || c == 'o' ||
      c == 'x' || c == 'X' || c == 's') {
    auto spec = parse_field(m);
    // parse_field() has already moved on, so the scan resumes after the malformed part.
    if (!spec) return;
    if (spec->conversion == 's') {
      m.out += format_string(*spec, m.pop_string());
    } else {
      m.out += format_number(*spec, m.pop_number());
    }
    return;
  }
  ++m.pos;  // an unknown code is dropped
}

}  // namespace

std::string expand_parameters(std::string_view capability, std::span<const ParamValue> params,
                              StaticVariables& statics) {
  Machine m{capability, statics};
  // Parameters past the ninth are ignored.
  for (std::size_t i = 0; i < params.size() && i < m.params.size(); ++i) m.params[i] = params[i];
  while (!m.at_end()) {
    char c = m.next();
    if (c == '%') {
      step_percent(m);
    } else {
      m.out += c;
    }
  }
  // `out` is a member, not a local variable, so without the move it would be copied.
  return std::move(m.out);
}

std::string expand_parameters(std::string_view capability, std::span<const ParamValue> params) {
  StaticVariables statics;
  return expand_parameters(capability, params, statics);
}

namespace {

// Length of the padding mark starting at `at` (which holds "$<"), or 0 when there is none.
std::size_t padding_length(std::string_view text, std::size_t at) {
  std::size_t i = at + 2;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
  if (digits == 0 || i >= text.size() || text[i] != '>') return 0;
  return i + 1 - at;
}

}  // namespace

std::string strip_padding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "$<") == 0) {
      if (std::size_t n = padding_length(text, i)) {
        i += n;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace harness::terminal
