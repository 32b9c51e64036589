#!/usr/bin/env bash
# The set-up script waits while another package manager holds dpkg's lock, and goes on once it is free.
# It asks apt-get to install a package that is installed already, which takes the lock and changes nothing,
# once in the caller's language and once in German, whose apt words for the lock are not English.
set -euo pipefail
[[ $(id -u) -eq 0 ]] || { echo "needs root to hold dpkg's lock"; exit 77; }
command -v python3 >/dev/null && command -v apt-get >/dev/null || exit 77
dpkg-query -W -f='${Status}' par2 2>/dev/null | grep -q "install ok installed" || exit 77

work=$(mktemp -d)
holder=""
waiter=""
cleanup() {
  [[ -z "$holder" ]] || kill "$holder" 2>/dev/null || true
  [[ -z "$waiter" ]] || kill "$waiter" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

setup="$(dirname "$0")/../../scripts/setup.sh"

# One set-up against another package manager, in the environment the arguments give.
waits_for_the_lock() {
  # Another package manager: holds the lock as dpkg does (fcntl) until its input closes.
  rm -f "$work/release" "$work/holder.out" "$work/setup.out"
  mkfifo "$work/release"
  python3 -c '
import fcntl, sys
f = open("/var/lib/dpkg/lock-frontend", "w")
fcntl.lockf(f, fcntl.LOCK_EX)
print("locked", flush=True)
sys.stdin.read()
' <"$work/release" >"$work/holder.out" &
  holder=$!
  exec 3>"$work/release"
  until grep -qs locked "$work/holder.out"; do
    kill -0 "$holder" 2>/dev/null || { echo "the lock holder ended"; exit 1; }
    sleep 0.05
  done

  env "$@" bash -c 'source "$1" && apt_get_waiting install -y -qq --no-install-recommends par2' \
    bash "$setup" >"$work/setup.out" 2>&1 3>&- &
  waiter=$!
  until grep -qs "waiting for it to finish" "$work/setup.out"; do
    if ! kill -0 "$waiter" 2>/dev/null; then
      echo "the set-up ended while the lock was held ($*):"
      cat "$work/setup.out"
      exit 1
    fi
    sleep 0.05
  done

  exec 3>&-  # the other package manager finishes
  wait "$holder"
  holder=""
  if ! wait "$waiter"; then
    echo "the set-up failed once the lock was free ($*):"
    cat "$work/setup.out"
    exit 1
  fi
  waiter=""
  echo "waited for the lock, then installed ($*)"
}

waits_for_the_lock LANGUAGE="${LANGUAGE:-}"
waits_for_the_lock LANGUAGE=de LC_ALL=C.UTF-8
