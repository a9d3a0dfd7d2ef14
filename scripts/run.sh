#!/usr/bin/env bash
# Installs what is missing, builds, writes a demo practice in the genuine layout (mwddf.add
# naming MWTRN.ADT and the other table files) and starts the program on it.
# Password: BLUEHARPS (or Ctrl+F1 in the login dialog).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPQRS_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)"
demo="$PWD/demo"
./build/bin/pqrs-demo "$demo" --force --format adt
# The demo's own registry file, so the user's own is never touched.
export XDG_CONFIG_HOME="$demo/config"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/bin/pqrs-finder
fi
echo "No display found: running the command-line search on the demo practice instead."
./build/bin/pqrs-batch --year 2016 --list "$demo/candidates-2016.txt"
echo "Text list written to $demo/candidates-2016.txt"
