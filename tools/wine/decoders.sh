#!/usr/bin/env bash
# liblzma and libbz2 as the Windows build links them (built by
# tools/build-deps.sh): decoder_check.exe needs no DLL beyond Windows' own
# and decodes tests/decoders/check.sh's streams under Wine. Needs
# tools/wine/package.sh's build. Ends with "N passed, N failed".
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"

need_packages wine wine64 xz-utils bzip2
need_windows_build
exe=$build/tests/decoders/decoder_check.exe
timeout 600 cmake --build --preset windows --target decoder_check >"$out/decoders-build.log" 2>&1 || {
  tail -n 30 "$out/decoders-build.log"
  fail "decoder_check.exe" "did not build (wine/decoders-build.log)"
  finish
}
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
if [[ ${dlls,,} == "kernel32.dll msvcrt.dll " ]]; then pass "decoder_check.exe: system DLLs only"; else
  fail "decoder_check.exe: system DLLs only" "it needs $dlls"
fi

start_wine || {
  fail setup "wineboot failed (wine/wineboot.log)"
  finish
}
bash tests/decoders/check.sh wine "$exe" </dev/null | tee "$out/decoders.log"
stop_wine
if [[ $(tail -n 1 "$out/decoders.log") =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
  passed=$((passed + BASH_REMATCH[1]))
  failed=$((failed + BASH_REMATCH[2]))
else
  fail "decoders under Wine" "tests/decoders/check.sh ended without its count"
fi
finish
