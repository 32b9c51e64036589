#!/bin/bash
# run.sh BUILD_DIR | TEST_BINARY...
# run.sh --with COMMAND [ARG...]
#
# Runs the end-to-end tests against real INN servers on 127.0.0.1: installs INN when missing
# (inn/setup.sh), starts two private instances on free ports - an open one and one that requires
# AUTHINFO - runs every e2e test binary (the given ones, or BUILD_DIR/tests/e2e_*) and stops the
# servers again, whatever happens. The binaries get
#   DROVANA_NNTP_PORT        the open server (anonymous read and post; tester/secret also accepted)
#   DROVANA_NNTP_AUTH_PORT   the server that requires AUTHINFO USER/PASS
#   DROVANA_NNTP_USER, DROVANA_NNTP_PASSWORD
# When INN cannot be started here (not root, no package) it says so in one line and exits 0.
# With --with it runs COMMAND instead (the whole test suite) with the same variables set, or without
# them when INN cannot start, and exits with COMMAND's status.
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
INN="$HERE/inn"

WITH=()
if [ "${1:-}" = "--with" ]; then
    shift
    WITH=("$@")
    set --
fi

BINARIES=()
for a in "$@"; do
    if [ -d "$a" ]; then
        for b in "$a"/tests/e2e_*; do
            [ -f "$b" ] && [ -x "$b" ] && BINARIES+=("$b")
        done
    elif [ -f "$a" ] && [ -x "$a" ]; then
        BINARIES+=("$a")
    else
        echo "run.sh: $a is neither a build folder nor a test binary" >&2; exit 2
    fi
done
if [ ${#BINARIES[@]} -eq 0 ] && [ ${#WITH[@]} -eq 0 ]; then
    echo "run.sh: no end-to-end test binaries found (usage: run.sh BUILD_DIR | TEST_BINARY...)" >&2
    exit 2
fi

skip() {
    echo "end-to-end tests skipped: $*"
    [ ${#WITH[@]} -eq 0 ] && exit 0
    "${WITH[@]}"
    exit $?
}
[ "$(id -u)" = 0 ] || skip "INN needs root to run (innd runs as user news)"
if [ ! -x /usr/lib/news/bin/innd ] || ! command -v openssl >/dev/null; then
    "$INN/setup.sh" >/tmp/drovana-inn-setup.log 2>&1 \
        || skip "inn2 could not be installed (see /tmp/drovana-inn-setup.log)"
fi

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
    local p
    for _ in $(seq 1 100); do
        p=$(( 20000 + RANDOM % 20000 ))
        [ "$p" != "${1:-}" ] && port_free "$p" && { echo "$p"; return 0; }
    done
    return 1
}

ROOT=$(mktemp -d /var/tmp/drovana-e2e.XXXXXX)
chmod 755 "$ROOT"
STARTED=()
cleanup() {
    # innd takes a couple of seconds to shut down: stop the instances side by side
    for entry in "${STARTED[@]}"; do
        DROVANA_INN_STATE="${entry#*:}" "$INN/stop.sh" "${entry%%:*}" --wipe >/dev/null 2>&1 &
    done
    wait
    rm -rf "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_instance() {  # PORT STATE [--auth]
    local port=$1 state=$2
    shift 2
    STARTED+=("$port:$state")
    DROVANA_INN_STATE="$state" "$INN/start.sh" "$port" "$@" --fresh >"$state.log" 2>&1
}

PORT=$(free_port) || skip "no free port on 127.0.0.1"
start_instance "$PORT" "$ROOT/open" || skip "INN did not start: $(tail -n 1 "$ROOT/open.log")"
AUTH_PORT=$(free_port "$PORT") || skip "no free port on 127.0.0.1"
start_instance "$AUTH_PORT" "$ROOT/auth" --auth \
    || skip "INN did not start: $(tail -n 1 "$ROOT/auth.log")"
echo "run.sh: INN on 127.0.0.1:$PORT (open) and 127.0.0.1:$AUTH_PORT (auth)"

if [ ${#WITH[@]} -gt 0 ]; then
    DROVANA_NNTP_PORT=$PORT DROVANA_NNTP_AUTH_PORT=$AUTH_PORT \
        DROVANA_NNTP_USER=tester DROVANA_NNTP_PASSWORD=secret "${WITH[@]}"
    exit $?
fi

RUNTIME=$(mktemp -d /tmp/drovana-e2e-xdg.XXXXXX)
chmod 700 "$RUNTIME"
FAILED=()
for b in "${BINARIES[@]}"; do
    echo "run.sh: $(basename "$b")"
    if ! DROVANA_NNTP_PORT=$PORT DROVANA_NNTP_AUTH_PORT=$AUTH_PORT \
         DROVANA_NNTP_USER=tester DROVANA_NNTP_PASSWORD=secret \
         QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$RUNTIME \
         timeout 900 "$b"; then
        FAILED+=("$(basename "$b")")
    fi
done
rm -rf "$RUNTIME"

if [ ${#FAILED[@]} -gt 0 ]; then
    echo "run.sh: FAILED: ${FAILED[*]}"
    exit 1
fi
echo "run.sh: all ${#BINARIES[@]} end-to-end test binaries passed"
