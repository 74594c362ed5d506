#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-floors.sh
bash scripts/build.sh
dir=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
# A short run of every fuzz target (clang, AddressSanitizer + UndefinedBehaviorSanitizer; about 30 s).
bash scripts/fuzz-short.sh
