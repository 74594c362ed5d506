#!/usr/bin/env bash
# Lists the tests of the last ctest run that were skipped, each with the reason its GTEST_SKIP gave (read from
# <build dir>/Testing/Temporary/LastTest.log). Prints nothing when none was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
log=${1:-${BUILD_DIR:-build}}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; skipped = 0; next }
    /: Skipped$/ { getline; if (reason == "") reason = $0; next }
    /^\[  SKIPPED \] / && name != "" { skipped = 1 }
    /^"[^"]*" end time:/ {
        if (skipped) lines[++n] = "  " name " : " (reason == "" ? "(no reason given)" : reason)
        name = ""; skipped = 0
    }
    END {
        if (n == 0) exit
        print "Skipped tests (" n "), each with its reason:"
        for (i = 1; i <= n; ++i) print lines[i] | "sort"
    }
' "$log"
