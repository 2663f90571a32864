#pragma once
// Putting a case file's fixtures into its sandbox home before the first step.

#include <string>
#include <vector>

#include "base/result.h"
#include "golden/case_file.h"

namespace golden {

// Writes the fixtures into `home`, in the order of the file: files with their text, folders, and
// the trees of `copy` folders (relative to `case_dir`), merged into the home's root; a link in
// such a tree is copied as the file it leads to (Bazel's runfiles are links to the sources).
// Nothing is written into or through a link of the home, and nothing already there is replaced:
// a fixture that would is an error. The failure names the fixture's line.
base::Result<void, CaseFileError> place_fixtures(const std::vector<Fixture>& fixtures,
                                                 const std::string& home,
                                                 const std::string& case_dir);

}  // namespace golden
