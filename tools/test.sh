#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# unit and end-to-end tests natively (release, then ASan/UBSan), the Windows
# executables under Wine, and a short smoke run of every fuzz harness.
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs the given Debian packages that are not installed yet.
install_missing() {
  local missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}" </dev/null
  fi
}

install_missing cmake make g++ libgtest-dev libc-bin

jobs="$(nproc)"
stage() { echo; echo "=== $* ==="; }

stage "Release build and tests"
cmake --preset release
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

stage "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
cmake --preset debug
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs"

stage "Windows executables under Wine"
bash tools/test-wine.sh

stage "Fuzz harness smoke runs"
bash tools/fuzz-smoke.sh
