#!/usr/bin/env bash
# Builds kresp and patches the bundled demo image. On a terminal in a UTF-8
# locale kresp shows its texts in UTF-8 itself; into a pipe or a file it
# writes Shift_JIS, which is converted here so that a log reads the same.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Configuring the release build in build/release ..."
cmake --preset release >/dev/null
cmake --build --preset release --target kresp -j"$(nproc)"
echo
cd demo
run_demo() { ../build/release/patcher/kresp demo.nes demo.kresp ../build/demo-patched.nes </dev/null; }
status=0
if [[ -t 1 ]]; then
  run_demo || status=$?
else
  run_demo | iconv -f CP932 -t UTF-8 || status=$?
fi
echo
echo "kresp exit status: $status (0: the output was written)"
echo "Patched image (build/demo-patched.nes):"
od -A x -t x1z -v ../build/demo-patched.nes
