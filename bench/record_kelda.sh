#!/bin/sh
# Stands in for the program under test while golden_live runs once: keeps a copy of each case's
# home, its working directory (when inside the home) and arguments under $RECORD_DIR, then runs the real program.
set -e
n=$(mktemp -d "$RECORD_DIR/case.XXXXXX")
cp -a "$HOME" "$n/home"
case $PWD in "$HOME"*) printf '%s' "${PWD#"$HOME"}" ;; esac >"$n/cwd"
: >"$n/args"
for a in "$@"; do printf '%s\0' "$a" >>"$n/args"; done
exec "$REAL_KELDA" "$@"
