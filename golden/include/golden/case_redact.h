#pragma once
// The placeholders of case files for the paths that change from run to run: what the program
// wrote, with the sandbox home and its own path replaced by [HOME] and [KELDA].

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

// `value` in received text stands for `token`.
struct Redaction {
  std::string value;
  std::string token;
};

// The home as [HOME] and the program as [KELDA], each as given and, when it has backslashes,
// with forward slashes too (as the sandbox's settings file writes it). Empty paths are left out.
std::vector<Redaction> path_redactions(std::string_view home, std::string_view program);

// The text with every value replaced by its token, scanning left to right and taking, where
// several values start at one place, the longest.
std::string redact(std::string_view text, std::span<const Redaction> redactions);

}  // namespace golden
