// The faults the fake can play, one per row: each turns the correct reply to one of the suite's
// calls into a reply that breaks (or, for a few, only stretches) what the suite relies on.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "fake_kelda.h"

namespace fake {

namespace {

using Json = nlohmann::ordered_json;
using Apply = void (*)(const Invocation&, Reply&);

// One row of the table. apply_fault finds it by name and calls apply on the reply that
// correct_reply built, changing it in place, so several faults for one call build on each other in
// the order given. apply is a plain function pointer: the lambdas in the table cannot capture and
// get what they need, such as the home, from the invocation.
struct Fault {
  std::string_view name;
  Scenario scenario;
  Apply apply;
};

// Rewrites the JSON answer of a pick-spec reply.
template <class Edit>
void edit_answer(Reply& reply, Edit edit) {
  // Throws when the output is not JSON, so a row using this cannot follow one that has already
  // replaced the output with broken text. The ordered type keeps the members in their order, so
  // what differs is the edit, apart from spacing, which dump makes compact.
  Json answer = Json::parse(reply.out);
  edit(answer);
  reply.out = answer.dump() + "\n";
}

// from must not be empty, or the search would match at each step and the text would grow without
// end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text. Turning "\n" into "\r\n" in "a\nb" matches at 1
  // and resumes at 3; resuming any earlier would find the new "\n" again and loop forever.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A JSON value nested `levels` deep around an empty array, arrays and single-member objects
// taking turns from the outside in: [{"k":[{"k":...[]...}]}].
std::string deeply_nested(std::size_t levels) {
  // Built with loops, not recursion, so the depth costs the fake no stack. Two levels give
  // [{"k":[]}], and zero levels give just [].
  std::string text;
  for (std::size_t level = 0; level < levels; ++level) text += level % 2 == 0 ? "[" : "{\"k\":";
  text += "[]";
  // Closes from the inside out, so the parity test picks the bracket that fits the one opened at
  // the same level. The comparison comes before the decrement, which lets an unsigned counter
  // reach 0 and stop.
  for (std::size_t level = levels; level-- > 0;) text += level % 2 == 0 ? "]" : "}";
  return text;
}

// Far deeper than any real answer; the reader takes them, rendering them must not recurse per
// level. A recursive debug form runs out of an 8 MiB stack at the first depth, a recursive
// compact JSON writer (smaller frames) only at the second.
constexpr std::size_t kDeepLevels = 20000;
// As text this comes to 100000 * 1 + 100000 * 5 bytes of openings, 2 for the inner array and
// 200000 of closings: 800002 bytes.
constexpr std::size_t kDeeperLevels = 200000;

// Every byte value, over and over: an unexpected standard output of `size` bytes.
std::string every_byte(std::size_t size) {
  // Byte 255 is followed by 0 again at index 256. The result therefore holds NUL, CR and LF bytes
  // and is not valid UTF-8.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

constexpr std::uint64_t kOneTebibyte = std::uint64_t{1} << 40;

// Links at <artifacts>/golden_list_empty/<name> (the case's folder itself for ""), to the folder
// holding <artifacts>; none when GOLDEN_LIVE_ARTIFACTS is not set.
void plant_artifact_links(Reply& reply, std::initializer_list<std::string_view> names) {
  const std::string root = env_or_empty("GOLDEN_LIVE_ARTIFACTS");
  if (root.empty()) return;
  const std::filesystem::path case_dir = std::filesystem::path(root) / "golden_list_empty";
  for (const std::string_view name : names) {
    reply.writes.push_back({.path = (name.empty() ? case_dir : case_dir / name).string(),
                            .content = std::filesystem::path(root).parent_path().string(),
                            .as_link = true});
  }
}

using S = Scenario;
using I = const Invocation&;

const Fault kFaults[] = {
    {"list.exit_wrong", S::list, [](I, Reply& r) { r.exit_code += 1; }},
    // The hint lands on standard output too, with CR LF line ends.
    {"list.hint_on_stdout_crlf", S::list,
     [](I, Reply& r) { r.out = replace_all(r.out + r.err, "\n", "\r\n"); }},
    {"list.hint_incomplete", S::list, [](I, Reply& r) { r.err = "No online live agents.\n"; }},
    {"list.large_stdout", S::list, [](I, Reply& r) { r.out = every_byte(std::size_t{4} << 20); }},
    // A wrong exit code, and a link in the sandbox home to the directory holding the home.
    {"list.exit_wrong_link_outside", S::list,
     [](I inv, Reply& r) {
       // The link leads to the parent of the home, so a walk that follows links would leave the
       // sandbox and come back into it. Where the link cannot be created, perform ignores the
       // error and the wrong exit code alone remains.
       r.exit_code += 1;
       r.writes.push_back({.path = join(inv.home, "outside"),
                           .content = std::filesystem::path(inv.home).parent_path().string(),
                           .as_directory = false,
                           .as_link = true});
     }},

    // A wrong exit code, and in the sandbox home a sparse file of 1 TiB: a few bytes, then a hole.
    {"list.exit_wrong_sparse_file", S::list,
     [](I inv, Reply& r) {
       r.exit_code += 1;
       r.writes.push_back(
           {.path = join(inv.home, "sparse.bin"), .content = "sparse start\n", .size = kOneTebibyte});
     }},
    // A wrong exit code, and links planted while the case runs where its artifacts go (when the
    // suite leaves artifacts): at the case's folder, or at golden/ and home/ inside it. Each link
    // points at the folder that holds the artifacts folder.
    {"list.exit_wrong_links_in_artifacts", S::list,
     [](I, Reply& r) {
       r.exit_code += 1;
       plant_artifact_links(r, {""});
     }},
    {"list.exit_wrong_links_below_artifacts", S::list,
     [](I, Reply& r) {
       r.exit_code += 1;
       plant_artifact_links(r, {"golden", "home"});
     }},

    // The program runs long, or leaves a process that holds its output open: the runs that end
    // early meanwhile (a stop signal, fail-fast, an output error) must end it. No row in the
    // fault table: a case waits as long as it takes.
    {"list.hangs", S::list, [](I, Reply& r) { r.hangs = true; }},
    {"list.prints_then_hangs", S::list,
     [](I, Reply& r) {
       r.hangs = true;
       r.prints_first = true;
     }},
    {"list.daemon_holds_stdout", S::list, [](I, Reply& r) { r.daemon = true; }},

    {"list_psyches.exit_wrong", S::list_psyches, [](I, Reply& r) { r.exit_code += 1; }},
    {"list_psyches.marker_lowercase", S::list_psyches,
     [](I, Reply& r) { r.err = "no psyche agents.\n"; }},

    {"list_psyches.hangs", S::list_psyches, [](I, Reply& r) { r.hangs = true; }},

    {"pulse_wait.exit_wrong", S::pulse_wait, [](I, Reply& r) { r.exit_code += 1; }},
    {"pulse_wait.marker_lowercase", S::pulse_wait,
     [](I, Reply& r) { r.err = "error: minimum pulse period is 60 seconds (got 10)\n"; }},

    {"unknown_cmd.exit_1", S::unknown_cmd, [](I, Reply& r) { r.exit_code = 1; }},
    {"unknown_cmd.no_name", S::unknown_cmd,
     [](I, Reply& r) {
       // Drops the name of the command and keeps both "unrecognized" and "Usage".
       r.err = "error: unrecognized subcommand\n\nUsage: kelda live <COMMAND>\n";
     }},
    {"unknown_cmd.usage_lowercase", S::unknown_cmd,
     [](I, Reply& r) {
       // Keeps the name, but has neither the word "unrecognized" nor a capital "Usage".
       r.err = "error: 'foobar' is not a command\nusage: kelda live <COMMAND>\n";
     }},
    {"unknown_cmd.only_usage", S::unknown_cmd,
     [](I, Reply& r) {
       // Differs from the row above in the capital "Usage" and a blank line; the row below is its
       // counterpart, with "unrecognized" and no usage line.
       r.err = "error: 'foobar' is not a command\n\nUsage: kelda live <COMMAND>\n";
     }},
    {"unknown_cmd.only_unrecognized", S::unknown_cmd,
     [](I, Reply& r) { r.err = "error: unrecognized subcommand 'foobar'\n"; }},

    {"context_save.exit_wrong", S::context_save, [](I, Reply& r) { r.exit_code += 1; }},
    {"context_save.written_elsewhere", S::context_save,
     [](I inv, Reply& r) {
       r.writes.front().path = join(inv.home, "psyches/tracked/agents/testid/live_context.md");
     }},
    {"context_save.directory_at_path", S::context_save,
     [](I, Reply& r) { r.writes.front().as_directory = true; }},
    // A link at the context file that leads nowhere: no context file.
    {"context_save.dangling_link", S::context_save,
     [](I, Reply& r) {
       r.writes.front().content = "nowhere.md";
       r.writes.front().as_link = true;
     }},
    {"context_save.summary_missing", S::context_save,
     [](I, Reply& r) { r.writes.front().content = "summary pending\n"; }},
    {"context_save.invalid_utf8", S::context_save,
     [](I, Reply& r) { r.writes.front().content = "inline-summary \xff\n"; }},
    {"context_save.with_heading", S::context_save,
     [](I, Reply& r) {
       r.writes.front().content =
           "# Live context of testid\nsaved: 2026-05-10T14:00:00Z\n\ninline-summary\n";
     }},

    {"clear_psyche.exit_wrong", S::clear_psyche, [](I, Reply& r) { r.exit_code += 1; }},

    {"download_none.exit_wrong", S::download_none, [](I, Reply& r) { r.exit_code += 1; }},
    {"download_none.underscore_marker", S::download_none,
     [](I, Reply& r) { r.err = "NO_CONTEXT:testid\n"; }},

    {"download_exists.exit_wrong", S::download_exists, [](I, Reply& r) { r.exit_code += 1; }},
    {"download_exists.to_stderr", S::download_exists,
     [](I, Reply& r) {
       // The copy has to come first, or the text would be lost. Whatever the correct reply had on
       // standard error is overwritten.
       r.err = r.out;
       r.out.clear();
     }},
    {"download_exists.with_additions", S::download_exists,
     [](I, Reply& r) { r.out = "--- context of testid ---\n" + r.out + "--- end ---\n"; }},

    {"fork_no_context.exit_2", S::fork_no_context, [](I, Reply& r) { r.exit_code = 2; }},
    {"fork_no_context.blank_after_colon", S::fork_no_context,
     [](I, Reply& r) { r.err = "NO_CONTEXT: ghost-src\n"; }},
    {"fork_no_context.hyphen_marker", S::fork_no_context,
     [](I, Reply& r) { r.err = "NO-CONTEXT:ghost-src\n"; }},

    {"fork_invalid_src.exit_2", S::fork_invalid_src, [](I, Reply& r) { r.exit_code = 2; }},
    {"fork_invalid_src.reports_missing_context", S::fork_invalid_src,
     [](I, Reply& r) { r.err = "NO_CONTEXT:../etc/passwd\n"; }},
    {"fork_invalid_src.other_detail", S::fork_invalid_src,
     [](I, Reply& r) { r.err = "INVALID_SRC: source id must be a plain id\n"; }},

    {"pick_zero.exit_1", S::pick_zero,
     [](I, Reply& r) {
       // Standard output keeps the correct answer, so the exit code and the message on standard
       // error are the only signs of failure.
       r.exit_code = 1;
       r.err = "registry unreadable\n";
     }},
    {"pick_zero.invalid_json", S::pick_zero, [](I, Reply& r) { r.out = "{kind: prompt-new}\n"; }},
    {"pick_zero.empty_stdout", S::pick_zero, [](I, Reply& r) { r.out.clear(); }},
    // Short answers where the read fails, so that the expected messages stay readable.
    {"pick_zero.second_document", S::pick_zero,
     [](I, Reply& r) { r.out = "{\"kind\":\"prompt-new\"}\n{}\n"; }},
    {"pick_zero.log_line_after", S::pick_zero,
     [](I, Reply& r) { r.out = "{\"kind\":\"prompt-new\"}\nlisted 3 starters\n"; }},
    {"pick_zero.kind_case", S::pick_zero,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["kind"] = "Prompt-new"; }); }},
    {"pick_zero.kind_missing", S::pick_zero,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a.erase("kind"); }); }},
    {"pick_zero.options_object", S::pick_zero,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"] = Json::object(); }); }},
    {"pick_zero.options_null", S::pick_zero,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"] = nullptr; }); }},
    {"pick_zero.two_options", S::pick_zero,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"].erase(2); }); }},
    {"pick_zero.wrong_first_label", S::pick_zero,
     [](I, Reply& r) {
       edit_answer(r, [](Json& a) { a["options"][0]["label"] = "bug-handler"; });
     }},
    {"pick_zero.number_out_of_range", S::pick_zero,
     [](I, Reply& r) { r.out = "{\"kind\":\"prompt-new\",\"n\":-1e400}\n"; }},
    {"pick_zero.blank_lines_and_crlf", S::pick_zero,
     [](I, Reply& r) { r.out = "\r\n\r\n" + r.out.substr(0, r.out.size() - 1) + "\r\n"; }},

    {"pick_auto.exit_1", S::pick_auto, [](I, Reply& r) { r.exit_code = 1; }},
    {"pick_auto.invalid_json", S::pick_auto, [](I, Reply& r) { r.out = "auto doyle\n"; }},
    {"pick_auto.kind_leading_blank", S::pick_auto,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["kind"] = " auto"; }); }},
    {"pick_auto.wrong_id", S::pick_auto,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["id"] = "Doyle"; }); }},
    {"pick_auto.kind_deeply_nested", S::pick_auto,
     [](I, Reply& r) { r.out = "{\"kind\":" + deeply_nested(kDeepLevels) + "}\n"; }},
    {"pick_auto.number_out_of_range", S::pick_auto,
     [](I, Reply& r) { r.out = "{\"kind\":\"auto\",\"id\":\"doyle\",\"n\":1e400}\n"; }},
    {"pick_auto.invalid_utf8_member", S::pick_auto,
     [](I, Reply& r) {
       // \xc3 opens a two-byte UTF-8 sequence that the blank breaks off, and \xff occurs nowhere
       // in UTF-8. The text is written out by hand because dump throws on such bytes. kind and id,
       // on either side of the note, stay correct.
       r.out = "{\"kind\":\"auto\",\"note\":\"caf\xc3 \xff\",\"id\":\"doyle\"}\n";
     }},

    {"pick_three.registry_order", S::pick_three,
     [](I, Reply& r) {
       // With the options sorted by last activity (doyle, todlando, deployah), taking 2, 0, 1
       // gives deployah, doyle, todlando, the order in the registry file.
       edit_answer(r, [](Json& a) {
         Json& o = a["options"];
         // o refers to the very array being replaced; this works because the new array is
         // complete, made of copies, before the assignment.
         a["options"] = Json::array({o[2], o[0], o[1]});
       });
     }},
    {"pick_three.last_two_swapped", S::pick_three,
     [](I, Reply& r) {
       // The first option stays in place, so a check of that one alone would not notice the swap.
       edit_answer(r, [](Json& a) {
         Json& o = a["options"];
         a["options"] = Json::array({o[0], o[2], o[1]});
       });
     }},
    {"pick_three.two_options", S::pick_three,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"].erase(2); }); }},
    {"pick_three.description_full_stop", S::pick_three,
     [](I, Reply& r) {
       edit_answer(r, [](Json& a) { a["options"][0]["description"] = "active 3 hours ago."; });
     }},
    {"pick_three.description_number", S::pick_three,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"][0]["description"] = 3; }); }},
    {"pick_three.description_missing", S::pick_three,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"][0].erase("description"); }); }},
    {"pick_three.trailing_text", S::pick_three,
     [](I, Reply& r) { r.out = "{\"kind\":\"pick\"} done\n"; }},

    {"pick_live.exit_1", S::pick_live,
     [](I, Reply& r) {
       r.exit_code = 1;
       r.err = "presence scan failed\n";
     }},
    {"pick_live.ignores_presence", S::pick_live,
     [](I, Reply& r) { r.out = "{\"kind\":\"auto\",\"id\":\"doyle\"}\n"; }},
    {"pick_live.no_fork_prefix", S::pick_live,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"][0]["label"] = "doyle"; }); }},
    {"pick_live.description_offline", S::pick_live,
     [](I, Reply& r) {
       // The label stays as it was, so the description is the one thing wrong with this option.
       edit_answer(r, [](Json& a) { a["options"][0]["description"] = "offline since 14:00"; });
     }},
    {"pick_live.body_addendum_null", S::pick_live,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["body_addendum"] = nullptr; }); }},
    {"pick_live.body_addendum_text", S::pick_live,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["body_addendum"] = "fork it"; }); }},
    {"pick_live.two_options", S::pick_live,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["options"].push_back(a["options"][0]); }); }},
    {"pick_live.options_missing", S::pick_live,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a.erase("options"); }); }},

    {"pick_resolve.exit_1", S::pick_resolve, [](I, Reply& r) { r.exit_code = 1; }},
    {"pick_resolve.kind_wrong", S::pick_resolve,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["kind"] = "auto"; }); }},
    {"pick_resolve.error_null", S::pick_resolve,
     [](I, Reply& r) {
       // The member is present but null, unlike in the next row, where it is absent. Writing the
       // text directly keeps the blanks inside the braces, which edit_answer would remove.
       r.out = "{ \"kind\": \"resolve\", \"id\": \"../etc/passwd\", \"error\": null }\n";
     }},
    {"pick_resolve.error_missing", S::pick_resolve,
     [](I, Reply& r) {
       // Besides lacking error, the answer has members out of alphabetical order, a number with a
       // trailing zero and non-ASCII text in valid UTF-8. A pass through edit_answer would turn
       // 1.50 into 1.5.
       r.out = "{\"zeta\": 1.50, \"kind\": \"resolve\", \"alpha\": \"\xc3\xa9t\xc3\xa9\"}\n";
     }},
    {"pick_resolve.deep_extra_member", S::pick_resolve,
     [](I, Reply& r) {
       // error comes after the nested member, so a reader has to get through all 200000 levels to
       // reach it. The text is joined directly, which spares the fake from parsing and dumping
       // that depth itself.
       r.out = "{\"kind\":\"resolve\",\"trace\":" + deeply_nested(kDeeperLevels) +
               ",\"error\":\"invalid agent id\"}\n";
     }},
    {"pick_resolve.deep_member_error_missing", S::pick_resolve,
     [](I, Reply& r) {
       // Here the missing error goes with a deep member, so a failure message that shows the whole
       // answer has to render all the levels.
       r.out = "{\"kind\":\"resolve\",\"trace\":" + deeply_nested(kDeeperLevels) + "}\n";
     }},
    {"pick_resolve.error_empty", S::pick_resolve,
     [](I, Reply& r) { edit_answer(r, [](Json& a) { a["error"] = ""; }); }},
};

}  // namespace

std::vector<FaultName> fault_names() {
  std::vector<FaultName> names;
  // The names are views of string literals in the table, so they stay valid for the whole run.
  for (const Fault& row : kFaults) names.push_back({row.name, row.scenario});
  return names;
}

// The result tells whether the name exists, not whether the reply changed. One list of faults can
// therefore be given to all the calls of a suite run: each call applies its own and passes over
// the rest.
bool apply_fault(std::string_view fault, Scenario scenario, const Invocation& invocation,
                 Reply& reply) {
  for (const Fault& row : kFaults) {
    if (row.name != fault) continue;
    // With list.exit_wrong,pick_auto.exit_1 a list call adds 1 to its exit code for the first
    // name, and for the second leaves the reply alone but still returns true.
    if (row.scenario == scenario) row.apply(invocation, reply);
    return true;
  }
  // main ends with kContractBroken on this, so a misspelt fault name cannot pass for a correct
  // answer.
  return false;
}

}  // namespace fake
