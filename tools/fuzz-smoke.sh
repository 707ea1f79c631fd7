#!/usr/bin/env bash
# Builds the fuzz harnesses and runs each for about a minute on a copy of its
# seed corpus in a scratch directory. Prints "N passed, N failed" last and
# exits non-zero when any harness finds a crash. Crash inputs are kept in
# build/fuzz/artifacts/.
set -uo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
seconds=60

bash tools/install-missing.sh clang-14 libclang-rt-14-dev liblzma-dev libbz2-dev || exit 1

nice cmake --preset fuzz >/dev/null || exit 1
nice cmake --build --preset fuzz -j2 || exit 1

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
artifacts="$repo/build/fuzz/artifacts"
mkdir -p "$artifacts"

passed=0
failed=0
for harness in fuzz_run fuzz_ips fuzz_bps fuzz_ups fuzz_lines fuzz_make fuzz_encode; do
  corpus="$scratch/$harness"
  cp -r "fuzz/corpus/$harness" "$corpus"
  options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
           -artifact_prefix="$artifacts/$harness-")
  [[ -f "fuzz/$harness.dict" ]] && options+=(-dict="$repo/fuzz/$harness.dict")
  log="$scratch/$harness.log"
  echo "--- $harness: ${seconds}s"
  if nice -n 19 "build/fuzz/fuzz/$harness" "${options[@]}" "$corpus" >"$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^(stat::number_of_executed_units|#[0-9]+[[:space:]]+DONE)' "$log"
  else
    failed=$((failed + 1))
    tail -n 40 "$log"
    echo "$harness FAILED; the crash input is in $artifacts"
  fi
done

echo "$passed passed, $failed failed"
((failed == 0))
