// How JUnit readers group cases: by kind, or by the parts of a unit or documentation name.

#include "format/junit_names.h"

#include "text/text.h"

namespace harness {
namespace {

std::string trimmed(std::string_view text) {
  const std::string valid = text::utf8_lossy(text);
  return std::string(text::trim_white_space(valid));
}

}  // namespace

JunitNames junit_names(CaseKind kind, std::string_view name, std::string_view root_class) {
  switch (kind) {
    case CaseKind::integration:
      return {"integration", std::string(name)};
    case CaseKind::unspecified:
      return {"unknown", std::string(name)};
    case CaseKind::documentation: {
      // A documentation name is "{path} - {item}"; one without the separator keeps its whole
      // name as the case name.
      const std::size_t dash = name.find(" - ");
      if (dash == std::string_view::npos) return {"unknown", std::string(name)};
      return {trimmed(name.substr(0, dash)), trimmed(name.substr(dash + 3))};
    }
    case CaseKind::unit: {
      const std::size_t colons = name.rfind("::");
      if (colons == std::string_view::npos) return {std::string(root_class), std::string(name)};
      return {std::string(name.substr(0, colons)), std::string(name.substr(colons + 2))};
    }
  }
  return {"unknown", std::string(name)};
}

std::string executable_name(std::string_view program) {
  program = program.substr(program.find_last_of("/\\") + 1);
  if (program.size() > 4) {
    std::string suffix(program.substr(program.size() - 4));
    for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (suffix == ".exe") program.remove_suffix(4);
  }
  return std::string(program);
}

}  // namespace harness
