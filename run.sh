#!/usr/bin/env bash
# Builds Drovana and starts it; its application folder is build/app.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVANA_TESTS=OFF -DDROVANA_BENCH=OFF >/dev/null
cmake --build build --target drovana
exec build/app/drovana "$@"
