#!/usr/bin/env bash
# The main job: builds the program, makes a sample program folder under out/sample and runs one unattended
# Compile of a generated sample log into pages (out/sample/pages).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
home=$PWD/out/sample
mkdir -p "$home"
export HOLLOWMERE_HOME=$home
./build/hollowmere /a Default
echo "Program folder: $home"
