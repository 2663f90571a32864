// The description used for a mintty console when no terminfo file describes the terminal.

#include "terminal/terminfo.h"

namespace harness::terminal {

TerminalDescription cygwin_description() {
  TerminalDescription d;
  d.names = {"cygwin"};
  d.numbers.emplace("colors", 8);
  d.strings.emplace("sgr0", "\x1b[0m");
  d.strings.emplace("bold", "\x1b[1m");
  d.strings.emplace("setaf", "\x1b[3%p1%dm");
  d.strings.emplace("setab", "\x1b[4%p1%dm");
  return d;
}

}  // namespace harness::terminal
