#!/usr/bin/env bash
# The Windows executables, built and proven under Wine in four stages, each
# over the helper tools/wine/common.sh and each runnable alone:
#   tools/wine/package.sh   the "windows" preset's build and zip: linking,
#                           subsystems, version resources and manifests;
#   tools/wine/decoders.sh  liblzma and libbz2 as the Windows build links
#                           them, decoding under Wine;
#   tools/wine/e2e.sh       KRESP.exe with an English locale: the end-to-end
#                           cases, Japanese names, a console;
#   tools/wine/launcher.sh  Tarnwick on an X display of its own.
# The end-to-end stage runs the release preset's e2e_runner, which
# tools/test.sh builds before it calls this. Every run starts from a new Wine
# prefix in build/windows/wine/, where the logs and screenshots go too.
# Needs no display and no standard input; installs what is missing (as root).
# Ends with the sum of the stages as "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit
out=build/windows/wine
rm -rf "$out"
mkdir -p "$out"

passed=0
failed=0
for stage in package decoders e2e launcher; do
  echo "--- tools/wine/$stage.sh"
  bash "tools/wine/$stage.sh" </dev/null | tee "$out/$stage.out"
  if [[ $(tail -n 1 "$out/$stage.out") =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1]))
    failed=$((failed + BASH_REMATCH[2]))
  else
    echo "FAIL $stage: the stage ended without its count"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
