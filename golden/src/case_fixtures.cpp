// The fixtures of a case file, made relative to the open sandbox home one level at a time.

#include "case_fixtures.h"

#include <functional>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace golden {

namespace {

using Made = base::Result<void, std::error_code>;
using InFolder = std::function<Made(const platform::OpenDirectory& folder, std::string_view name)>;

// Calls `make` with the folder that holds the last part of `rel` ("a/b" of "a/b/c"), made as
// needed, and that part.
Made in_parent(const platform::OpenDirectory& home, std::string_view rel, const InFolder& make) {
  // Points at the caller's home until the first level is made, then at held, which owns the folder
  // reached so far.
  const platform::OpenDirectory* folder = &home;
  std::optional<platform::OpenDirectory> held;
  // For `a/b/c` this makes `a`, then `b` inside it, and leaves `c` in rel. A path without a slash
  // skips the loop and is made right in the home.
  for (std::size_t slash = rel.find('/'); slash != std::string_view::npos; slash = rel.find('/')) {
    auto next = folder->make_dir(rel.substr(0, slash));
    if (!next) return base::fail(next.error());
    // The new level was opened through the old one, so held may be replaced only now that next
    // exists.
    held = std::move(next).value();
    folder = &*held;
    rel.remove_prefix(slash + 1);
  }
  // The folder lives in held, so make may use it during the call but must not keep a reference to
  // it.
  return make(*folder, rel);
}

// Here the last part is a folder too. The opened folder is dropped, as callers only need to know
// whether it worked.
Made make_folder(const platform::OpenDirectory& home, std::string_view rel) {
  return in_parent(home, rel, [](const platform::OpenDirectory& folder, std::string_view name) {
    const auto made = folder.make_dir(name);
    return made ? Made() : base::fail(made.error());
  });
}

// The two refusals a fixture can run into get words of their own; other codes keep the system's
// message.
std::string reason(std::error_code code) {
  if (code == std::errc::too_many_symbolic_link_levels) return "a link stands in the way";
  if (code == std::errc::file_exists) return "the home holds it already";
  return code.message();
}

// The tree of `from` merged into the home: its folders made (or taken where the home has them),
// everything else copied as new entries.
base::Result<void, std::string> copy_into(const platform::OpenDirectory& home,
                                          const std::string& from, std::string_view shown) {
  const auto listed = platform::list_tree(from);
  if (!listed) {
    return base::fail("cannot read the folder `" + std::string(shown) +
                      "`: " + listed.error().message());
  }
  // copy_tree asks for an allowance; the largest value means that fixtures have no size limit.
  platform::CopyAllowance unlimited{.bytes_left = std::numeric_limits<std::uint64_t>::max()};
  for (const platform::TreeEntry& entry : *listed) {
    const std::string source = platform::join_path(from, entry.path);
    const auto copy = [&](const platform::OpenDirectory& folder, std::string_view name) -> Made {
      // Folders do not come this way, so copy_tree gets a single entry here and not a whole tree.
      if (entry.kind != platform::TreeEntry::Kind::link) {
        auto copied = folder.copy_tree(name, source, unlimited);
        return copied ? Made() : base::fail(copied.error().code);
      }
      // A link is copied as the file it leads to: Bazel's runfiles are links to the sources.
      const auto bytes = platform::read_file(source);
      if (!bytes) return base::fail(bytes.error());
      return folder.write_new_file(name, *bytes);
    };
    // A folder is made empty and its contents follow as entries of their own. The parents of other
    // entries are made as needed, so the copy does not depend on folders being listed first.
    const Made made = entry.kind == platform::TreeEntry::Kind::directory
                          ? make_folder(home, entry.path)
                          : in_parent(home, entry.path, copy);
    // The first failure ends the copy, and what was placed before it stays in the home.
    if (!made) {
      return base::fail("cannot copy `" + std::string(shown) + "/" + entry.path +
                        "` into the home: " + reason(made.error()));
    }
  }
  return {};
}

}  // namespace

base::Result<void, CaseFileError> place_fixtures(const std::vector<Fixture>& fixtures,
                                                 const std::string& home,
                                                 const std::string& case_dir) {
  const auto root = platform::OpenDirectory::make(home);
  if (!root)
    return base::fail(CaseFileError{0, "cannot open the sandbox home: " + reason(root.error())});
  for (const Fixture& fixture : fixtures) {
    const auto failed = [&fixture](std::string what) {
      return base::fail(CaseFileError{fixture.line, std::move(what)});
    };
    switch (fixture.kind) {
      case Fixture::Kind::file: {
        const Made made = in_parent(
            *root, fixture.path, [&](const platform::OpenDirectory& folder, std::string_view name) {
              return folder.write_new_file(name, fixture.content);
            });
        if (!made)
          return failed("cannot write the file `" + fixture.path + "`: " + reason(made.error()));
        break;
      }
      case Fixture::Kind::dir:
        if (const Made made = make_folder(*root, fixture.path); !made) {
          return failed("cannot make the folder `" + fixture.path + "`: " + reason(made.error()));
        }
        break;
      case Fixture::Kind::copy:
        // The folder's own name is not kept: copying `data` with `data/a.txt` in it gives `a.txt`
        // at the top of the home.
        if (auto copied =
                copy_into(*root, platform::join_path(case_dir, fixture.path), fixture.path);
            !copied) {
          // The text from copy_into already names the folder or entry, so only the line is added.
          return failed(std::move(copied).error());
        }
        break;
    }
  }
  return {};
}

}  // namespace golden
