// Paths in received text replaced by their placeholders, in one scan.

#include "golden/case_redact.h"

#include <algorithm>

namespace golden {

std::vector<Redaction> path_redactions(std::string_view home, std::string_view program) {
  std::vector<Redaction> out;
  const auto add = [&out](std::string_view path, std::string_view token) {
    if (path.empty()) return;
    out.push_back({std::string(path), std::string(token)});
    if (path.find('\\') == std::string_view::npos) return;
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    out.push_back({std::move(slashed), std::string(token)});
  };
  add(home, "[HOME]");
  add(program, "[KELDA]");
  return out;
}

std::string redact(std::string_view text, std::span<const Redaction> redactions) {
  // The next place each value occurs at or after the scan; found again only once the scan has
  // passed it, so the text is searched once per value and not once per place.
  std::vector<std::size_t> next(redactions.size(), std::string_view::npos);
  for (std::size_t k = 0; k < redactions.size(); ++k) {
    if (!redactions[k].value.empty()) next[k] = text.find(redactions[k].value);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    std::size_t best = redactions.size();
    for (std::size_t k = 0; k < redactions.size(); ++k) {
      if (next[k] == std::string_view::npos) continue;
      if (best == redactions.size() || next[k] < next[best] ||
          (next[k] == next[best] && redactions[k].value.size() > redactions[best].value.size())) {
        best = k;
      }
    }
    if (best == redactions.size()) break;
    out.append(text.substr(pos, next[best] - pos));
    out += redactions[best].token;
    pos = next[best] + redactions[best].value.size();
    for (std::size_t k = 0; k < redactions.size(); ++k) {
      if (next[k] != std::string_view::npos && next[k] < pos) {
        next[k] = text.find(redactions[k].value, pos);
      }
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace golden
