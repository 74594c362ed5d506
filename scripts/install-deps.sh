#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Quiet and quick when all is there.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang qt6-base-dev libgl1-mesa-dev libsqlite3-dev sqlite3 libcurl4-openssl-dev libxxhash-dev zlib1g-dev
      libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core xvfb libclang-rt-dev
      openarena-server   # a Quake-3-engine game server for the remote-console test
      chromium           # headless Chromium renders a page in the style editor's test
      python3-pyftpdlib  # an FTP server for the FTP tests (run with /usr/bin/python3)
      logrotate          # rotates the game server's log between runs in the rotation tests
      strace)            # holds or delays a run at a chosen system call in the kill tests
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
