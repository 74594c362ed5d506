#!/usr/bin/env bash
# Runs many random rotation series by hand (the test command runs only a few) and sums their figures per setting.
# Usage: bash scripts/rotation-series.sh [count, default 50] [first seed, default random]
# Each series' line, with its seed, and the account of every failing one are in build/rotation-series-<seed>.txt;
# HOLLOWMERE_SERIES_SEED=<seed> HOLLOWMERE_SERIES_COUNT=1 build/tests/rotation_series_test runs one again.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
count=${1:-50}
seed=${2:-$(( (RANDOM << 15) | RANDOM ))}
out="$dir/rotation-series-$seed.txt"
echo "Running $count series from seed $seed into $out"
HOLLOWMERE_SERIES_SEED=$seed HOLLOWMERE_SERIES_COUNT=$count QT_QPA_PLATFORM=offscreen \
  "$dir/tests/rotation_series_test" --gtest_filter='RotationSeries.*' >"$out" 2>&1 || true
/usr/bin/python3 - "$out" <<'EOF'
import re, sys
line = re.compile(r"\[ series   \] seed (\d+): (.*): (\d+) runs \((\d+) killed\), (\d+) rotations \((\d+) of an empty log\): "
                  r"(\d+) kills: lost (\d+), doubled (\d+), misplaced (\d+)"
                  r"(?:; removed unread(?: or told to no server)?: (\d+) bytes, (\d+) of (\d+) kills of their maps not counted)? \(([\d.]+) s\)")
rows = [m.groups() for m in map(line.search, open(sys.argv[1], errors="replace")) if m]
if not rows:
    sys.exit("no series ran: see " + sys.argv[1])
by = {}
# "removed": bytes a rotation removed before a run read them, and the kills of their maps not counted (allowed).
for seed, settings, runs, killed, rot, empty, kills, lost, doubled, misplaced, rbytes, rlost, rkills, secs in rows:
    for s in ["all"] + [w.strip() for w in settings.split(",")]:
        f = by.setdefault(s, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, []])
        bad = int(lost) + int(doubled) + int(misplaced) > 0
        for i, v in enumerate([1, 0 if bad else 1, int(runs), int(killed), int(rot), int(kills), int(lost), int(doubled),
                               int(misplaced), int(rbytes or 0), int(rlost or 0)]):
            f[i] += v
        if bad:
            f[11].append(seed)
print("%-34s %6s %6s %6s %7s %6s %7s %6s %8s %10s %9s %8s  failing seeds" % (
    "setting", "series", "right", "runs", "killed", "rotat.", "kills", "lost", "doubled", "misplaced", "removed B",
    "rem. k"))
for s, f in sorted(by.items(), key=lambda kv: (kv[0] != "all", kv[0])):
    print("%-34s %6d %6d %6d %7d %6d %7d %6d %8d %10d %9d %8d  %s" % (
        s, *f[:11], " ".join(f[11][:8]) + (" ..." if len(f[11]) > 8 else "")))
secs = [float(r[13]) for r in rows]
print("%d series, %.1f s a series on average (%.1f s at the most)" % (len(rows), sum(secs) / len(secs), max(secs)))
EOF
