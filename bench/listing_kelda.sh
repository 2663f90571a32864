#!/bin/sh
# Stands in for the program under test in the failing-comparison benchmark: whatever it is asked,
# it prints the file $LISTING on standard output and the hint the list case looks for on standard
# error, and exits 0.
cat "$LISTING"
echo "No online live agents. Pass --all to include offline." >&2
