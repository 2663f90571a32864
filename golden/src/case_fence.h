#pragma once
// The closing-fence rule of case files, one for the reader and for the rewrite of bless: a body
// the rewrite writes must not hold a line the reader would take for the block's end.

#include <cstddef>
#include <optional>
#include <string_view>

namespace golden {

struct FenceRun {
  std::size_t indent = 0;  // the spaces before the run
  std::size_t length = 0;  // the fence characters
};

// The run of `mark` on a line (without its line end) shaped as a closing fence: up to three
// spaces, the run, nothing after it but blanks. Such a line closes a block opened with `mark`
// when its run is at least as long as the opening one.
std::optional<FenceRun> closing_run(std::string_view line, char mark);

}  // namespace golden
