#!/usr/bin/env bash
# The main job: builds the program, makes a sample program folder under out/sample with a generated sample log
# (deterministic: the same bytes on every run) and runs one unattended Compile of it into pages (out/sample/pages).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
dir=${BUILD_DIR:-build}
home=$PWD/out/sample
mkdir -p "$home/logs" "$home/pages" "$home/profiles"
# About 500 KB of Call of Duty 2 server log: 40 players, 12 maps, every default game type, weapon and objective
# plus three game types and four objectives the default lists lack, colour codes and odd characters in names.
"$dir/hollowmere-loggen" --size 500K --players 40 --seed 1 --stats "$home/logs/games_mp.log"
# The profile of the run: the sample log, a temporary database (so every run starts afresh) and the local output
# folder, the log not archived; every other setting keeps its default. Profiles are readable by their owner only.
( umask 077
  printf '%s\r\n' \
    '[General]' "DataPath=$home/database/temp.mdb" \
    '[Database]' 'optUseTempDb=True' \
    '[LogFile]' "AllLogFiles=$home/logs/games_mp.log;" 'SaveCheck=0' \
    '[OutputFolder]' 'OutStatToLocal=True' "lbOutToLocalDir=$home/pages/" > "$home/profiles/Sample.ini" )
export HOLLOWMERE_HOME=$home
status=0
rm -f "$home/pages/index.html"   # the check below sees this run's page only
"$dir/hollowmere" /a Sample || status=$?
[ -f "$home/pages/index.html" ] || { echo "index.html was not published" >&2; [ $status -ne 0 ] || status=1; }
echo "Program folder: $home (console: Console.txt, warnings: Warnings.txt)"
echo "Sample log:     $home/logs/games_mp.log"
echo "Pages:          $home/pages ($(find "$home/pages" -maxdepth 1 -name '*.html' | wc -l) pages)"
exit $status
