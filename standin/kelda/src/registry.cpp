/*
 * Reads a project's agent registry, strict about the document but lenient about its entries.
 * load_registry reads the file and parse_registry checks the outer shape, returning an error at
 * the first mismatch, whereas a bad entry only adds a warning. Callers have three outcomes to tell
 * apart: a registry, an error, or neither when the file is absent.
 */
#include "registry.h"

#include <nlohmann/json.hpp>
#include <system_error>

#include "agent_id.h"
#include "data_paths.h"
#include "text_file.h"

namespace kelda {

using nlohmann::json;

RegistryRead parse_registry(std::string_view text) {
  RegistryRead result;
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) return {std::nullopt, "not valid JSON", {}};
  if (!doc.is_object()) return {std::nullopt, "not a JSON object", {}};
  const auto version = doc.find("version");
  // Only a JSON integer passes, so 2.0 and "2" are refused as well.
  if (version == doc.end() || !version->is_number_integer() || *version != 2) {
    return {std::nullopt, "unsupported registry version (expected 2)", {}};
  }
  const auto ids = doc.find("ids");
  if (ids == doc.end() || !ids->is_array()) return {std::nullopt, "\"ids\" is not an array", {}};

  Registry registry;
  for (const json& item : *ids) {
    // find runs only on objects. For other items the is_object test below comes first, so the end
    // iterator is never dereferenced.
    const auto id = item.is_object() ? item.find("id") : item.end();
    if (!item.is_object() || id == item.end() || !id->is_string()) {
      result.warnings.push_back("skipped a registry entry without a string \"id\"");
      continue;
    }
    const std::string& text_id = id->get_ref<const std::string&>();
    if (const auto problem = agent_id_problem(text_id)) {
      result.warnings.push_back("skipped registry id '" + printable(text_id) + "': " + *problem);
      continue;
    }
    bool repeated = false;
    // The first entry with an id wins: of a, b, a the third is dropped together with its
    // last_active.
    for (const RegistryEntry& seen : registry.agents) repeated = repeated || seen.id == text_id;
    if (repeated) {
      result.warnings.push_back("skipped repeated registry id '" + text_id + "'");
      continue;
    }
    RegistryEntry entry{text_id, std::nullopt};
    if (const auto last = item.find("last_active"); last != item.end() && last->is_string()) {
      entry.last_active = parse_utc_timestamp(last->get_ref<const std::string&>());
    }
    registry.agents.push_back(std::move(entry));
  }
  if (const auto last = doc.find("last_used"); last != doc.end() && last->is_string()) {
    registry.last_used = last->get<std::string>();
  }
  result.registry = std::move(registry);
  return result;
}

RegistryRead load_registry(const std::filesystem::path& project_dir) {
  const auto path = registry_file(project_dir);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  const auto file = read_file(path);
  RegistryRead result = file ? parse_registry(*file) : RegistryRead{std::nullopt, file.error(), {}};
  // The path is added here because parse_registry sees only the text.
  if (!result.error.empty()) result.error = path.string() + ": " + result.error;
  return result;
}

}  // namespace kelda
