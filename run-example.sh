#!/bin/sh
# Installs what is missing, builds Radodorur and runs the bundled example
# into example-output/.
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$JOBS" --target Radodorur

mkdir -p example-output
cp examples/quickstart.cfg examples/talvik.prefs example-output/
cd example-output
../build/Radodorur quickstart.cfg

echo
echo "Files written to example-output/:"
ls -l
