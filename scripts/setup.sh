#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Drovana.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core
  libsqlite3-dev libboost-context-dev libarchive-dev
  par2
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev clang libclang-rt-14-dev clang-format
  xvfb xauth openbox x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
