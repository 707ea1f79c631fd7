#!/usr/bin/env bash
# Line and branch coverage of the patcher's core (patcher/) and the
# launcher's logic (launcher/launcher.cc), from clang's source-based coverage.
#
#   tools/coverage.sh [--uncovered]
#
# Builds the coverage preset, runs the unit tests, the end-to-end cases and
# each fuzz harness once over every input of its corpus (libFuzzer's
# -runs=0), merges the profiles and prints the summary per file. With
# --uncovered it also prints every line that no run reached. An HTML report
# goes to build/coverage/html.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-missing.sh cmake make clang-14 llvm-14 libclang-rt-14-dev libgtest-dev liblzma-dev libbz2-dev

build=build/coverage
profiles="$PWD/$build/profiles"

nice cmake --preset coverage >/dev/null
nice cmake --build --preset coverage -j2 >/dev/null

rm -rf "$profiles"
mkdir -p "$profiles"
# Cases that run the patcher as an unprivileged user write profiles too.
chmod 1777 "$profiles"
export LLVM_PROFILE_FILE="$profiles/%p-%m.profraw"

# The cases under a file-size limit cannot write their profile (the limit
# holds for it too) and report that on standard error, so the file that holds
# them runs apart, its failures expected.
nice ctest --preset coverage -j2 -E '^e2e\.faults$' >"$build/ctest.log" || {
  tail -n 40 "$build/ctest.log"
  exit 1
}
grep -E '^[0-9]+% tests passed' "$build/ctest.log"
nice "$build/tests/e2e/e2e_runner" --kresp "$build/patcher/kresp" tests/e2e/cases/faults.case |
  grep -E '^(FAIL|[0-9]+ passed)' || true
for harness in fuzz_run fuzz_ips fuzz_lines fuzz_make fuzz_encode; do
  nice "$build/fuzz/$harness" -runs=0 "fuzz/corpus/$harness" 2>&1 | grep -E '^Done'
done

# The file-size-limited cases leave truncated profiles, which are skipped.
llvm-profdata-14 merge -sparse --failure-mode=all "$profiles"/*.profraw \
  -o "$build/coverage.profdata" 2>&1 | grep -v 'file header is corrupt' || true

objects=("$build/patcher/kresp")
for binary in patcher/kresp-make tests/unit/unit_tests tests/launcher/launcher_test fuzz/fuzz_run \
  fuzz/fuzz_ips fuzz/fuzz_lines fuzz/fuzz_make fuzz/fuzz_encode; do
  objects+=(-object "$build/$binary")
done
sources=(patcher launcher/launcher.cc)
cov=(-instr-profile="$build/coverage.profdata" "${objects[@]}")

llvm-cov-14 report "${cov[@]}" "${sources[@]}"
llvm-cov-14 show "${cov[@]}" -format=html -output-dir="$build/html" "${sources[@]}" >/dev/null
if [[ "${1:-}" == --uncovered ]]; then
  # Lines with a count of 0, as "file:line: text".
  llvm-cov-14 show "${cov[@]}" -show-line-counts "${sources[@]}" |
    awk -v root="$PWD/" '
      /^\/.*:$/ { file = substr($0, 1, length($0) - 1)
                  if (index(file, root) == 1) file = substr(file, length(root) + 1) }
      /^ *[0-9]+\| +0\|/ { line = $0; sub(/\|.*/, "", line); sub(/^ +/, "", line)
                            text = $0; sub(/^ *[0-9]+\| +0\|/, "", text)
                            print file ":" line ": " text }'
fi
