#!/bin/sh
# Stands in for the program under test while golden_live runs once, one case at a time: keeps a
# copy of each case's home, its working directory (when inside the home) and arguments under
# $RECORD_DIR, numbered in the order they ran, then runs the real program.
set -e
n=$RECORD_DIR/case.$(printf '%04d' "$(find "$RECORD_DIR" -mindepth 1 -maxdepth 1 | wc -l)")
mkdir "$n"
cp -a "$HOME" "$n/home"
case $PWD in "$HOME"*) printf '%s' "${PWD#"$HOME"}" ;; esac >"$n/cwd"
: >"$n/args"
for a in "$@"; do printf '%s\0' "$a" >>"$n/args"; done
exec "$REAL_KELDA" "$@"
