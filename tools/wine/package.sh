#!/usr/bin/env bash
# The Windows build (preset "windows") and its release zip: the executables
# link no DLL beyond Windows' own, have the right subsystem, carry a version
# resource and an application manifest, and the zip (its name holds the
# version) holds them, the README, the players' README.txt, the licence
# and the single-file web page (built first with the preset "web"). Both
# presets' liblzma and libbz2 come from tools/build-deps.sh. Ends with "N passed, N failed".
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"

need_packages cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 emscripten node-acorn unzip

jobs=$(nproc)
if timeout 900 bash tools/build-deps.sh web >"$out/deps.log" 2>&1 &&
  timeout 900 bash tools/build-deps.sh mingw >>"$out/deps.log" 2>&1 &&
  timeout 600 cmake --preset web >"$out/web-configure.log" 2>&1 &&
  timeout 900 cmake --build --preset web -j"$jobs" >"$out/web-build.log" 2>&1 &&
  timeout 600 cmake --preset windows -DKRESP_WEB_PAGE="$root/build/web/kresp-patch-blank.html" \
    >"$out/configure.log" 2>&1 &&
  timeout 900 cmake --build --preset windows -j"$jobs" >"$out/build.log" 2>&1 &&
  timeout 300 cmake --build --preset windows --target package >"$out/package.log" 2>&1; then
  pass "windows build and package"
else
  tail -n 30 "$out"/deps.log "$out"/web-configure.log "$out"/web-build.log "$out"/configure.log "$out"/build.log \
    "$out"/package.log 2>/dev/null
  fail "windows build and package" "see the logs in build/windows/wine"
  finish
fi

check_linking() {
  local problems="" exe dll headers
  for exe in "$kresp_exe" "$make_exe" "$tarnwick_exe"; do
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    while read -r dll; do
      case ${dll,,} in
        kernel32.dll | msvcrt.dll | user32.dll | shell32.dll | comdlg32.dll) ;;
        *) problems+=" $(basename "$exe") needs $dll;" ;;
      esac
    done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
    case $(basename "$exe"):$(grep '^Subsystem' <<<"$headers") in
      KRESP.exe:*"(Windows CUI)" | kresp-make.exe:*"(Windows CUI)") ;;
      Tarnwick.exe:*"(Windows GUI)") ;;
      *) problems+=" $(basename "$exe") has the wrong subsystem;" ;;
    esac
  done
  local listing
  local version zip
  version=$(sed -n 's/^project(kresp VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
  zip=KRESP-$version-win64.zip
  listing=$(cd "$build" && cmake -E tar tf "$zip" | LC_ALL=C sort | tr '\n' ' ')
  [[ $listing == "KRESP.exe LICENSE README.md README.txt Tarnwick.exe kresp-make.exe kresp-patch.html " ]] ||
    problems+=" $zip holds: $listing;"
  # The page ships without the sample scripts: an author adds their own.
  local page
  page=$(cd "$build" && unzip -p "$zip" kresp-patch.html)
  [[ $page == *'<script type="application/json" id="kresp-published">{}</script>'* ]] ||
    problems+=" the zip's page is not the blank one;"
  # The players' README as Notepad reads it: a byte order mark, CR LF only.
  local readme
  readme=$(cd "$build" && unzip -p "$zip" README.txt | od -An -c | tr -d ' \n')
  [[ $readme == 357273* ]] || problems+=" README.txt has no UTF-8 byte order mark;"
  (cd "$build" && unzip -p "$zip" README.txt | grep -c $'[^\r]$') >/dev/null &&
    problems+=" README.txt has a line without CR LF;"
  if [[ -z $problems ]]; then pass "system DLLs only, subsystems, zip contents"; else
    fail "system DLLs only, subsystems, zip contents" "$problems"
  fi
}

# EXE has a version resource and a manifest, each with the ID 1 that Windows
# looks for, which hold all that is given: a value of the version resource
# as NAME=VALUE, or a piece of the manifest's text as it stands in it.
check_resources() {
  local exe=$1 problems=""
  shift
  local table
  table=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n '/^The .rsrc Resource Directory/,$p')
  # A type entry (RT_VERSION 0x10, RT_MANIFEST 0x18) and its name entry 1.
  for type in 000010 000018; do
    grep -A 2 "^01.   Entry: ID: 0x$type" <<<"$table" | grep -q "Entry: ID: 0x000001" ||
      problems+=" no resource 1 of type 0x$type;"
  done
  local strings manifest
  strings=$(strings -el "$exe")
  manifest=$(strings -n 8 "$exe" | sed -n '/<assembly/,/<\/assembly>/p')
  local expected actual
  for expected in "$@"; do
    if [[ $expected =~ ^([A-Za-z]+)=(.*)$ ]]; then
      # strings lists each version value on the line after its name.
      actual=$(awk -v name="${BASH_REMATCH[1]}" 'previous == name { print; exit } { previous = $0 }' \
        <<<"$strings")
      [[ $actual == "${BASH_REMATCH[2]}" ]] || problems+=" $expected is not in the version resource;"
    else
      grep -qF "$expected" <<<"$manifest" || problems+=" the manifest lacks $expected;"
    fi
  done
  if [[ -z $problems ]]; then pass "resources of $(basename "$exe")"; else
    fail "resources of $(basename "$exe")" "$problems"
  fi
}

version=$(sed -n 's/^project(kresp VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
check_linking
check_resources "$kresp_exe" "FileVersion=$version" "ProductVersion=$version" \
  "OriginalFilename=KRESP.exe" "ProductName=KRESP" \
  '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
  '>true</longPathAware>'
check_resources "$make_exe" "FileVersion=$version" "ProductVersion=$version" \
  "OriginalFilename=kresp-make.exe" "ProductName=KRESP" \
  '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
  '>true</longPathAware>'
check_resources "$tarnwick_exe" "FileVersion=$version" "ProductVersion=$version" \
  "OriginalFilename=Tarnwick.exe" "ProductName=KRESP" \
  '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
  '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
  '<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
  '>PerMonitorV2, PerMonitor</dpiAwareness>' \
  '>true/pm</dpiAware>'
finish
