# shellcheck shell=bash
# Sourced by the test scripts that count their own checks: a line for each
# and "N passed, N failed" at the end, the exit status 0 only when none failed.
passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit
}
