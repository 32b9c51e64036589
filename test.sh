#!/usr/bin/env bash
# Builds Drovana and runs every test: unit, window and session tests, and the end-to-end tests against a
# real news server (INN on 127.0.0.1) when this machine can run one (it needs root).
# DROVANA_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer (CI does).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh

if [[ "${DROVANA_SANITIZE:-0}" == 1 ]]; then
  BUILD=build-asan
  CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Debug -DDROVANA_SANITIZE=ON -DDROVANA_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
else
  BUILD=build
  CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
fi
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja "${CMAKE_ARGS[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"

# A private INN instance for the end-to-end tests; without one they skip themselves.
INN_PORT=""
cleanup() {
  [[ -n "$INN_PORT" ]] && bash tests/e2e/inn/stop.sh "$INN_PORT" --wipe >/dev/null 2>&1 || true
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
if [[ $(id -u) -eq 0 && -f tests/e2e/inn/start.sh ]]; then
  port=""
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then port=$p; break; fi
  done
  if bash tests/e2e/inn/setup.sh >/tmp/drovana-inn-setup.log 2>&1 &&
     bash tests/e2e/inn/start.sh "$port" --fresh >/tmp/drovana-inn-start.log 2>&1; then
    INN_PORT=$port
    export DROVANA_NNTP_PORT=$port
    echo "end-to-end tests: INN on 127.0.0.1:$port"
  else
    echo "end-to-end tests skipped: INN could not be installed or started (see /tmp/drovana-inn-*.log)"
  fi
else
  echo "end-to-end tests skipped: starting INN needs root"
fi

ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" --timeout 600
