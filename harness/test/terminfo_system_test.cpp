// Checks the reader and the parameter expansion against every installed terminal description,
// with the system's own tput as the reference for the bytes a capability expands to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/parameters.h"
#include "terminal/terminfo.h"
#include "test_support/files.h"

namespace harness::terminal {
namespace {

namespace fs = std::filesystem;

// Directories whose descriptions are compared; the usual system locations.
const std::vector<std::string> kSystemDirs = {"/usr/share/terminfo", "/lib/terminfo"};

std::string visible(std::string_view bytes) {
  std::ostringstream out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out << c;
    } else {
      out << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
  }
  return out.str();
}

using test_support::read_file;

std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

bool have_tput() {
  return std::system("command -v tput >/dev/null 2>&1") == 0;
}

// One capability request: the tput arguments and the bytes we expand it to.
struct Request {
  std::string tput_args;  // e.g. "setaf 3"
  std::string expected;   // our expansion, padding stripped
  // tput prints a capability without parameters as it stands, unexpanded; it expands one only
  // when given a parameter, and then reports the parameter as an unknown capability, which ends
  // a "tput -S" batch. Such requests run on their own with a dummy parameter.
  bool alone = false;
};

struct Description {
  std::string dir;
  std::string name;
  std::vector<Request> requests;
};

int highest_parameter(std::string_view capability) {
  int highest = 0;
  for (std::size_t i = 0; i + 2 < capability.size(); ++i) {
    if (capability[i] == '%' && capability[i + 1] == '%') {
      ++i;
    } else if (capability[i] == '%' && capability[i + 1] == 'p' && capability[i + 2] >= '1' &&
               capability[i + 2] <= '9') {
      highest = std::max(highest, capability[i + 2] - '0');
    }
  }
  return highest;
}

// The requests in the order a sink makes them, sharing static variables as a sink does, which is
// also how one tput process keeps them between the lines of a batch.
std::vector<Request> requests_for(const TerminalDescription& d) {
  std::vector<Request> out;
  StaticVariables statics;
  auto colors = d.numbers.find("colors");
  auto setaf = d.strings.find("setaf");
  if (colors != d.numbers.end() && setaf != d.strings.end()) {
    for (std::int32_t c = 0; c < 16 && c < colors->second; ++c) {
      const ParamValue param = c;
      out.push_back(
          {"setaf " + std::to_string(c),
           strip_padding(expand_parameters(setaf->second, std::span(&param, 1), statics))});
    }
  }
  // The reset strings are expanded without parameters, that is with all of them 0. tput prints a
  // string as it stands when no parameters follow its name, and takes as many parameters as the
  // highest "%p" names; any further word starts the next capability. So it gets that many zeros,
  // and a string with "%" codes but no "%p" gets one extra word on its own run.
  for (const char* name : {"sgr0", "sgr", "op"}) {
    auto it = d.strings.find(name);
    if (it == d.strings.end()) continue;
    Request r{name, ""};
    const int params = highest_parameter(it->second);
    for (int i = 0; i < params; ++i) r.tput_args += " 0";
    if (params == 0 && it->second.find('%') != std::string::npos) {
      r.tput_args += " 0";
      r.alone = true;
    }
    StaticVariables fresh;
    r.expected = strip_padding(expand_parameters(it->second, {}, r.alone ? fresh : statics));
    out.push_back(std::move(r));
  }
  return out;
}

// Runs the tput command lines from one shell script and returns what each printed. Their exit
// statuses are not looked at: a dummy parameter makes tput report an unknown capability.
std::vector<std::string> run_tput(const fs::path& work, const std::vector<std::string>& commands) {
  std::string script;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    script +=
        commands[i] + " > " + (work / ("out" + std::to_string(i))).string() + " 2>/dev/null\n";
  }
  script += "exit 0\n";
  std::ofstream(work / "run.sh") << script;
  EXPECT_EQ(std::system(("sh " + (work / "run.sh").string()).c_str()), 0);
  std::vector<std::string> outputs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    outputs.push_back(read_file(work / ("out" + std::to_string(i))));
  }
  return outputs;
}

TEST(InstalledDescriptions, ExpansionMatchesTput) {
  std::vector<std::string> dirs;
  for (const std::string& dir : kSystemDirs) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) dirs.push_back(dir);
  }
  if (dirs.empty() || !have_tput()) GTEST_SKIP() << "no terminfo directory or no tput";

  std::vector<Description> descriptions;
  std::vector<std::string> unreadable;
  for (const std::string& dir : dirs) {
    for (const auto& sub : fs::directory_iterator(dir)) {
      if (!sub.is_directory()) continue;
      for (const auto& file : fs::directory_iterator(sub.path())) {
        if (file.is_directory()) continue;
        auto d = read_terminfo_file(file.path().string());
        if (!d) {
          unreadable.push_back(file.path().string());
          continue;
        }
        descriptions.push_back({dir, file.path().filename().string(), requests_for(*d)});
      }
    }
  }
  EXPECT_TRUE(unreadable.empty()) << unreadable.size() << " rejected, first: " << unreadable[0];

  const platform::TempDir work_dir = test_support::temp_dir("terminfo_compare_");
  const fs::path work = work_dir.path();

  // All requests of one description go through a single "tput -S" and are compared as one
  // text; a description that differs is then asked again request by request to name the culprit.
  std::vector<std::string> commands;
  std::vector<std::pair<std::size_t, std::vector<const Request*>>> index;  // per command
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    const Description& d = descriptions[i];
    const std::string tput = "TERMINFO=" + shell_quote(d.dir) + " tput -T " + shell_quote(d.name);
    std::string lines;
    for (const Request& r : d.requests) {
      if (r.alone) {
        commands.push_back(tput + " " + r.tput_args);
        index.push_back({i, {&r}});
      } else {
        lines += r.tput_args + "\n";
      }
    }
    if (lines.empty()) continue;
    const fs::path input = work / ("in" + std::to_string(i));
    std::ofstream(input) << lines;
    commands.push_back(tput + " -S < " + input.string());
    std::vector<const Request*> batch;
    for (const Request& r : d.requests) {
      if (!r.alone) batch.push_back(&r);
    }
    index.push_back({i, batch});
  }
  const std::vector<std::string> outputs = run_tput(work, commands);

  std::size_t requests = 0;
  std::vector<std::size_t> differing;
  for (std::size_t k = 0; k < index.size(); ++k) {
    std::string expected;
    for (const Request* r : index[k].second) expected += r->expected;
    requests += index[k].second.size();
    if (outputs[k] != expected && (differing.empty() || differing.back() != index[k].first)) {
      differing.push_back(index[k].first);
    }
  }

  std::vector<std::string> detail_commands;
  std::vector<std::pair<std::size_t, std::size_t>> detail_index;
  for (std::size_t i : differing) {
    const Description& d = descriptions[i];
    for (std::size_t r = 0; r < d.requests.size(); ++r) {
      detail_commands.push_back("TERMINFO=" + shell_quote(d.dir) + " tput -T " +
                                shell_quote(d.name) + " " + d.requests[r].tput_args);
      detail_index.emplace_back(i, r);
    }
  }
  const std::vector<std::string> details = run_tput(work, detail_commands);
  for (std::size_t k = 0; k < detail_index.size(); ++k) {
    const auto [i, r] = detail_index[k];
    const Request& req = descriptions[i].requests[r];
    EXPECT_EQ(visible(details[k]), visible(req.expected))
        << descriptions[i].dir << "/" << descriptions[i].name << ": " << req.tput_args;
  }
  std::string names;
  for (std::size_t i = 0; i < differing.size() && i < 10; ++i) {
    names += " " + descriptions[differing[i]].name;
  }
  EXPECT_TRUE(differing.empty()) << differing.size() << " descriptions differ:" << names;

  std::cout << "compared " << descriptions.size() << " descriptions, " << requests
            << " capability expansions, with tput\n";
}

}  // namespace
}  // namespace harness::terminal
