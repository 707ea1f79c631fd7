#!/usr/bin/env bash
# Builds kresp and patches the bundled demo image. kresp writes its texts
# in the locale's encoding, on a terminal, into a pipe and into a file alike:
# UTF-8 in a UTF-8 locale, otherwise Shift_JIS (ASCII for English). The demo
# shows them as UTF-8 either way, so that they read the same everywhere.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Configuring the release build in build/release ..."
cmake --preset release >/dev/null
cmake --build --preset release --target kresp -j"$(nproc)"
echo
cd demo
run_demo() { ../build/release/patcher/kresp demo.nes demo.kresp ../build/demo-patched.nes </dev/null; }
status=0
log=$(mktemp)
run_demo >"$log" || status=$?
if iconv -f UTF-8 -t UTF-8 "$log" >/dev/null 2>&1; then
  cat "$log"
else
  iconv -f CP932 -t UTF-8 "$log"
fi
rm -f "$log"
echo
echo "kresp exit status: $status (0: the output was written)"
echo "Patched image (build/demo-patched.nes):"
od -A x -t x1z -v ../build/demo-patched.nes
