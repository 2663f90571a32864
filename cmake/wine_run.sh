#!/bin/sh
# Runs a Windows program under wine; CTest and test discovery use it as the emulator, scripts may
# call it directly:
#   wine_run.sh <program> [arguments...]
#   wine_run.sh --end        ends the wine server of the prefix (and every program still in it)
# WINEPREFIX names the prefix (default ~/.wine); it is created on first use, without the .NET and
# HTML engines, which nothing here needs and whose installers would ask questions. WINE and
# WINESERVER may name the programs; otherwise they are looked up on PATH, then where Debian keeps
# them when only the wine64 package is installed. WINEDEBUG defaults to -all.
#
# Whoever reads the program's output (CTest, test discovery) waits until every copy of its pipes
# is closed. The wine server and wine's own services (started with the first program) would
# inherit them and keep them open long after the program has ended. So the server is started
# here, detached from our output, and the services with it, by a first program whose output goes
# nowhere; the lock keeps parallel runs from racing past that (and from creating the prefix
# twice). The server ends by itself after a minute without programs.
#
# wine maps the shared user data page at the fixed address 0x7ffe0000; a new process that cannot
# map it ends with status 1 before the program runs (silently under WINEDEBUG=-all), and the
# parent's CreateProcess fails with ERROR_INTERNAL_ERROR. Without wine's preloader (a package of
# its own on Debian, wine64-preloader) that address is reserved only after the kernel has put the
# loader's heap at a random place in the gigabyte above the loader, so one start in a few
# thousand finds the page taken. Address-space randomisation off (setarch -R) puts the heap right
# after the loader, 48 MB below the page; every process wine starts inherits that. Where the
# system refuses the setting, wine runs with randomisation as before.
find_tool() {
  for name in "$@"; do
    found=$(command -v "$name" 2>/dev/null) && { echo "$found"; return; }
    [ -x "/usr/lib/wine/$name" ] && { echo "/usr/lib/wine/$name"; return; }
  done
  echo "wine_run.sh: none of $* found" >&2
  exit 127
}
wine=${WINE:-$(find_tool wine wine64)} || exit 127
wineserver=${WINESERVER:-$(find_tool wineserver wineserver64)} || exit 127
export WINEDEBUG="${WINEDEBUG--all}"
prefix=${WINEPREFIX:-$HOME/.wine}

if [ "$1" = --end ]; then
  "$wineserver" -k 2>/dev/null
  exit 0
fi

fixed_layout=
if setarch "$(uname -m)" -R true 2>/dev/null; then
  fixed_layout="setarch $(uname -m) -R"
fi

mkdir -p "$prefix"
(
  flock 9
  # Neither may keep the lock's descriptor, or the lock would live as long as they do.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    if [ -f "$prefix/system.reg" ]; then
      $fixed_layout "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    else
      WINEDLLOVERRIDES=mscoree,mshtml= $fixed_layout "$wine" wineboot --init \
        </dev/null >/dev/null 2>&1 9>&-
    fi
  fi
) 9>>"$prefix/.wine_run.lock"
exec $fixed_layout "$wine" "$@"
