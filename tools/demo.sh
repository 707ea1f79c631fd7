#!/usr/bin/env bash
# Builds kresp and patches the bundled demo image, showing its texts in UTF-8.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" >/dev/null
cd demo
../build/release/patcher/kresp demo.nes demo.kresp ../build/demo-patched.nes </dev/null |
  iconv -f CP932 -t UTF-8
echo
echo "Patched image (build/demo-patched.nes):"
od -A x -t x1z -v ../build/demo-patched.nes
