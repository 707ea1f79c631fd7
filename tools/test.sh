#!/usr/bin/env bash
# Installs what is missing, builds everything (a compiler warning is an
# error in every preset it builds) and runs every test: the tree's
# formatting, unit and end-to-end tests natively (release, then ASan/UBSan,
# then TSan for the unit tests and the maker's cases), the Linux packages
# (built, installed and removed), faults injected into the release build's
# writes, the Windows executables under Wine, the browser build in headless
# Chromium, and a short smoke run of every fuzz harness.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-missing.sh cmake make g++ libgtest-dev liblzma-dev libbz2-dev xz-utils bzip2 libc-bin clang-format-14 python3 mandoc man-db

jobs="$(nproc)"
stage() { echo; echo "=== $* ==="; }

stage "Formatting"
git ls-files '*.cc' '*.h' | xargs clang-format-14 --dry-run --Werror
echo "every source is formatted"

stage "Release build and tests"
cmake --preset release
cmake --build --preset release -j"$jobs"
ctest --preset release -j"$jobs"

stage "Linux packages: the .deb installed and removed with dpkg, the .tar.gz"
bash tools/test-packages.sh

stage "Fault injection: full and read-only file systems, signals mid-write"
bash tools/fault-injection.sh

stage "AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
cmake --preset debug
cmake --build --preset debug -j"$jobs"
ctest --preset debug -j"$jobs"

stage "ThreadSanitizer build: the unit tests and the maker's end-to-end cases"
# The maker works on two threads. The unit tests hold the two-thread ones;
# the whole suite's end-to-end cases add little to them and take long.
cmake --preset tsan
cmake --build --preset tsan -j"$jobs" --target unit_tests kresp kresp-make e2e_runner
build/tsan/tests/unit/unit_tests --gtest_brief=1
ctest --preset tsan -j"$jobs" -R '^e2e[.](maker|maker_check|maker_options|faults)$'

stage "Windows executables under Wine"
bash tools/test-wine.sh

stage "The browser build in Chromium"
bash tools/test-web.sh

stage "Fuzz harness smoke runs"
bash tools/fuzz-smoke.sh
