#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the test programs (ctest; the skipped tests are listed
# after them with their reasons), then a short run of every fuzz target. A failed build stops at once; failed tests
# do not keep the fuzz step from running, and the script then ends with a non-zero status naming what failed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-floors.sh
bash scripts/build.sh
dir=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
failed=()
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" || failed+=(ctest)
bash scripts/skipped-tests.sh "$dir"
# A short run of every fuzz target (clang, AddressSanitizer + UndefinedBehaviorSanitizer; about 30 s).
bash scripts/fuzz-short.sh || failed+=(fuzz)
if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: FAILED: ${failed[*]} (the output above says which tests)" >&2
    exit 1
fi
