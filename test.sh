#!/usr/bin/env bash
# Builds Drovana and runs every test: unit, window and session tests, and the end-to-end tests against a
# real news server (INN on 127.0.0.1) when this machine can run one (it needs root).
# DROVANA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer (CI does).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
bash scripts/check-format.sh

if [[ "${DROVANA_SANITIZE:-0}" == 1 ]]; then
  BUILD=build-asan
  CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DDROVANA_SANITIZE=ON)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
else
  BUILD=build
  CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DDROVANA_SANITIZE=OFF)
fi
# Every option this script relies on is set here: run.sh configures the same build/ without the tests, and
# CMake would keep that from its cache.
CMAKE_ARGS+=(-DDROVANA_TESTS=ON -DDROVANA_BENCH=ON)
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja "${CMAKE_ARGS[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"

trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# Every parser of outside input runs briefly under libFuzzer (clang, ASan, UBSan): 8 s per target.
FUZZ_SECONDS="${FUZZ_SECONDS:-8}" bash fuzz/run.sh

# The end-to-end tests need a private INN on 127.0.0.1; run.sh starts it around the whole suite, and
# without it they skip themselves.
bash tests/e2e/run.sh --with ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600 \
  --no-tests=error
