#!/bin/sh
# Runs a Windows program under wine for CTest and test discovery:
#   wine_run.sh <wineserver> <wine> <program> [arguments...]
# Whoever reads the program's output (CTest, test discovery) waits until every copy of its pipes
# is closed. The wine server and wine's own services (started with the first program) would
# inherit them and keep them open long after the program has ended. So the server is started
# here, detached from our output, and the services with it, by a first program whose output goes
# nowhere; the lock keeps parallel runs from racing past that. The server ends by itself after a
# minute without programs.
wineserver=$1
wine=$2
shift 2
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"
(
  flock 9
  # Neither may keep the lock's descriptor, or the lock would live as long as they do.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>>"$prefix/.wine_run.lock"
exec "$wine" "$@"
