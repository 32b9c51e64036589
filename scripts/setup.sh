#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Drovana.
# Sourced, it only defines apt_get_waiting (the tests use it).
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core
  libsqlite3-dev libboost-context-dev libarchive-dev
  par2
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev clang libclang-rt-14-dev clang-format
  xvfb xauth openbox x11-utils
  e2fsprogs mount
)

# apt-get with its arguments, waiting while another package manager holds dpkg's or apt's locks (a fresh
# machine updating itself on its first boot does, for minutes) instead of failing at once. apt speaks the
# C locale here, whatever the user's language, so its lock messages are the words looked for below.
apt_get_waiting() {
  local deadline=$((SECONDS + ${DROVANA_APT_LOCK_WAIT:-900})) out said=0
  while :; do
    if out=$(${SUDO:-} env DEBIAN_FRONTEND=noninteractive LC_ALL=C LANGUAGE= apt-get "$@" 2>&1); then
      [[ -z "$out" ]] || printf '%s\n' "$out"
      return 0
    fi
    if ((SECONDS < deadline)) && grep -qE "Could not get lock|Unable to lock|Unable to acquire" <<<"$out"; then
      ((said)) || echo "setup: another package manager is running; waiting for it to finish"
      said=1
      sleep 2
      continue
    fi
    printf '%s\n' "$out" >&2
    return 1
  done
}

[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  apt_get_waiting update -qq
  apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}"
fi
