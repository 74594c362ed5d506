#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) into build-fuzz/ (or
# $FUZZ_BUILD_DIR), makes their seed corpora from excerpts of the shared server logs and the default files, and
# runs each target for $FUZZ_SECONDS seconds (default 5). Fails at the first crash, sanitizer report or broken
# property; the input that caused it is left in <build dir>/fuzz-artifacts/.
# Longer runs: see docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir=${FUZZ_BUILD_DIR:-build-fuzz}
secs=${FUZZ_SECONDS:-5}
shared=${SHARED_LOGS:-../shared/logs}
[ -f "$dir/build.ninja" ] || CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DHOLLOWMERE_UI=OFF \
    -DHOLLOWMERE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target hollowmere_fuzz -j"$(nproc)" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
dir=$(cd "$dir" && pwd)
seeds=$dir/fuzz-seeds
[ -d "$shared" ] || echo "fuzz: no real server logs in $shared (they go in ../shared/logs beside the checkout):" \
    "the log targets start from a small log of their own only"
rm -rf "$seeds"
"$dir/fuzz/hollowmere-fuzz-seeds" "$seeds" "$shared" >/dev/null
mkdir -p "$dir/fuzz-artifacts"
for target in fuzz_logrounds fuzz_logpass fuzz_ini fuzz_configlists fuzz_profile fuzz_awards; do
    [ -x "$dir/fuzz/$target" ] || continue
    work=$dir/fuzz-work/$target         # what this run finds (a short run starts from the seeds alone)
    rm -rf "$work"
    mkdir -p "$work"
    echo "fuzz: $target (${secs}s)"
    "$dir/fuzz/$target" -max_total_time="$secs" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=0 -artifact_prefix="$dir/fuzz-artifacts/$target-" "$work" "$seeds/$target" \
        >"$dir/fuzz-artifacts/$target.log" 2>&1 || {
        echo "fuzz: $target FAILED, see $dir/fuzz-artifacts/$target.log" >&2
        tail -40 "$dir/fuzz-artifacts/$target.log" >&2
        exit 1
    }
    grep -E '^(Done|#[0-9]+ *DONE)' "$dir/fuzz-artifacts/$target.log" | tail -1 || true
done
echo "fuzz: all targets passed"
