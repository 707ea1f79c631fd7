#!/usr/bin/env bash
# Installs what is missing, builds the web page (preset web) and runs its
# browser tests in headless Chromium against build/web served on 127.0.0.1:
# every end-to-end case through kresp.run, the API against the native
# kresp-make, then the page itself, also in a build with reworded messages.
# Before that, the browser build's liblzma and libbz2 (tools/build-deps.sh)
# decode under node.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-missing.sh cmake make g++ libgtest-dev liblzma-dev libbz2-dev xz-utils bzip2 emscripten node-acorn chromium \
  fonts-noto-cjk
command -v npm >/dev/null || bash tools/install-missing.sh nodejs npm

jobs=2

echo "=== Native case export ==="
cmake --preset release >/dev/null
cmake --build --preset release -j"$jobs" --target e2e_runner kresp kresp-make
mkdir -p build/web-tests
build/release/tests/e2e/e2e_runner --export-json build/web-tests/cases.json tests/e2e/cases

echo "=== Web build ==="
bash tools/build-deps.sh web
cmake --preset web
cmake --build --preset web -j"$jobs"

echo "=== liblzma and libbz2 under node ==="
cmake --build --preset web --target decoder_check
bash tests/decoders/check.sh node "$PWD/build/web-build/tests/decoders/decoder_check.js"

# The same with a few messages reworded: the page must tell outcomes by id.
echo "=== Web build with reworded messages ==="
cmake --preset web-reworded
cmake --build --preset web-reworded -j"$jobs"

echo "=== Browser tests ==="
(cd web && npm ci --no-audit --no-fund)
KRESP_CASES_JSON="$PWD/build/web-tests/cases.json" KRESP_MAKE="$PWD/build/release/patcher/kresp-make" \
  KRESP_REWORDED_WEB_DIR="$PWD/build/web-reworded" node --test web/tests/
