#!/bin/sh
# Runs a Windows program under wine for CTest and test discovery:
#   wine_run.sh <wineserver> <wine> <program> [arguments...]
# The wine server is started first, detached from our output. A server that wine starts by itself
# inherits the program's output pipe and keeps it open after the program has ended, so whoever
# reads that pipe (CTest, test discovery) would wait for the server to go. It ends by itself after
# a minute without clients.
wineserver=$1
wine=$2
shift 2
"$wineserver" -p60 </dev/null >/dev/null 2>&1
exec "$wine" "$@"
