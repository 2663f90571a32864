#!/bin/sh
# A changed program under test: the one KELDA_UNCHANGED names, with one more line, "changed", on
# standard output, so that golden_list_empty's golden stdout (and list/empty's) no longer match.
# Given as KELDA_BINARY by tests/run_script_test.sh and scripts/bazel_test.sh.
"$KELDA_UNCHANGED" "$@"
status=$?
echo changed
exit $status
