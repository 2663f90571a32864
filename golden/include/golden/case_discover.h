#pragma once
// Finding the case files of a folder: every `.md` file below it is one case, named after its
// path without the extension ("fork/guards").

#include <string>
#include <system_error>
#include <vector>

#include "base/result.h"

namespace golden {

struct CaseFileEntry {
  std::string name;   // the path below the folder, "/" between names, without ".md"
  std::string path;   // the file as the system is asked for it
  std::string dir;    // the folder holding it, as the system is asked for it
  std::string shown;  // the file as reports name it: the folder as shown, "/", the path below it
};

// The case files below `folder`, in the byte order of their names: files whose names end in
// ".md", and links to them (as Bazel's runfiles trees are made of); links to folders are not
// followed. Entries whose names start with "." (hidden ones, and what an interrupted bless left)
// and what lies in folders whose names end in ".in" (the fixtures of `copy` blocks, which may
// hold Markdown of their own) are no case files. `shown` is the folder
// as reports name it. The failure is the system's, for `folder` or a folder in it.
base::Result<std::vector<CaseFileEntry>, std::error_code> find_case_files(const std::string& folder,
                                                                          const std::string& shown);

}  // namespace golden
