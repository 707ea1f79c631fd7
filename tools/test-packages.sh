#!/usr/bin/env bash
# The Linux packages of the release preset's build: CPack writes the .deb and
# the .tar.gz with both programs and their manual pages; the .deb installs
# with dpkg, its programs run and its pages are found, and it is removed
# leaving no file behind; the programs of the .tar.gz run where unpacked.
# Wants root (dpkg), and no package "kresp" installed by anyone else: one
# left from an earlier run of this script is removed first. Ends with
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit
build=build/release
out=$build/packages
rm -rf "$out"
mkdir -p "$out"

# shellcheck source=tools/results.sh
source tools/results.sh

bash tools/install-missing.sh cmake make g++ liblzma-dev libbz2-dev dpkg-dev man-db lintian || {
  fail setup "packages could not be installed"
  finish
}
if ((EUID != 0)); then
  fail setup "dpkg -i needs root"
  finish
fi

rm -f "$build"/kresp_*.deb "$build"/kresp-*.tar.gz
# Dates come from the last commit, so that packing twice gives the same bytes.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH
if cmake --preset release >"$out/configure.log" 2>&1 &&
  cmake --build --preset release -j2 --target kresp kresp-make >"$out/build.log" 2>&1 &&
  (cd "$build" && cpack) >"$out/package.log" 2>&1; then
  pass "cpack writes the packages"
else
  tail -n 30 "$out"/*.log
  fail "cpack writes the packages" "see the logs in $out"
  finish
fi
version=$(sed -n 's/^project(kresp VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=$(echo "$build"/kresp_"$version"_*.deb)
tarball=$(echo "$build"/kresp-"$version"-linux-*.tar.gz)

# The files each package holds, folders left out.
expected_files="bin/kresp bin/kresp-make share/doc/kresp/README.md share/doc/kresp/changelog.gz \
share/doc/kresp/copyright share/man/man1/kresp-make.1.gz share/man/man1/kresp.1.gz "
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' |
  LC_ALL=C sort | tr '\n' ' ')
tar_files=$(tar tzvf "$tarball" | awk '$1 !~ /^d/ { sub(/^[^\/]*\//, "", $6); print $6 }' |
  LC_ALL=C sort | tr '\n' ' ')
if [[ $deb_files == "$expected_files" && $tar_files == "$expected_files" ]]; then
  pass "package contents"
else
  fail "package contents" "the .deb holds: $deb_files; the .tar.gz: $tar_files"
fi

# The .deb is reproducible and lintian finds no error in it.
first=$(sha256sum <"$deb")
sleep 1
(cd "$build" && cpack -G DEB) >"$out/package-again.log" 2>&1
if [[ $(sha256sum <"$deb") == "$first" ]]; then pass "packing again gives the same .deb"; else
  fail "packing again gives the same .deb" "see $out/package-again.log"
fi
lintian "$deb" >"$out/lintian.log" 2>&1
if grep -q '^E:' "$out/lintian.log"; then
  fail "lintian finds no error" "$(grep '^E:' "$out/lintian.log" | tr '\n' ' ')"
else
  pass "lintian finds no error"
fi

# Makes a script from two files, applies it with the given programs and
# compares; then the usage of kresp with status 2. Prints what went wrong.
try_programs() {
  local kresp=$1 make=$2 work=$3 status
  mkdir -p "$work"
  printf 'NES\032%012d' 0 >"$work/a.nes"
  cp "$work/a.nes" "$work/b.nes"
  printf 'changed' >>"$work/b.nes"
  (cd "$work" && "$make" a.nes b.nes fix.kresp >/dev/null) || echo "kresp-make failed;"
  (cd "$work" && "$kresp" a.nes fix.kresp out.nes </dev/null >/dev/null) || echo "kresp failed;"
  cmp -s "$work/out.nes" "$work/b.nes" || echo "the patched file differs;"
  "$kresp" </dev/null >/dev/null
  status=$?
  ((status == 2)) || echo "kresp without arguments exited $status, not 2;"
  for program in "$kresp" "$make"; do
    KRESP_LANG=en "$program" --version | grep -q '^Distributed under the MIT licence' ||
      echo "$program --version names no licence;"
  done
}

if dpkg-query -W kresp >/dev/null 2>&1; then
  dpkg -r kresp >"$out/remove-old.log" 2>&1
fi
# Slim Debian images tell dpkg to leave out manual pages and docs; this
# package's own are wanted here.
if dpkg -i --path-include='/usr/share/man/man1/kresp*' --path-include='/usr/share/doc/kresp/*' \
  "$deb" >"$out/install.log" 2>&1; then
  pass "dpkg -i"
  problems=$(try_programs /usr/bin/kresp /usr/bin/kresp-make "$out/deb-run")
  # The licence, in Debian's machine-readable form, with the whole MIT text.
  copyright=/usr/share/doc/kresp/copyright
  grep -qx 'License: Expat' "$copyright" 2>/dev/null &&
    grep -qx ' Copyright (c) 2026 the KRESP authors' "$copyright" &&
    diff <(sed -n '/^ Permission/,$p' "$copyright" | sed 's/^ //; s/^\.$//') \
      <(sed -n '/^Permission/,$p' LICENSE) >/dev/null ||
    problems+=" $copyright lacks the MIT licence;"
  for page in kresp kresp-make; do
    where=$(man -w "$page" 2>&1)
    [[ $where == "/usr/share/man/man1/$page.1"* ]] || problems+=" man -w $page gives $where;"
  done
  if [[ -z $problems ]]; then pass "the installed programs run, man finds their pages"; else
    fail "the installed programs run, man finds their pages" "$problems"
  fi
  installed=$(dpkg-query -L kresp)
  if dpkg -r kresp >"$out/remove.log" 2>&1; then
    left=""
    while read -r path; do
      [[ $path == /usr/bin/* || $path == /usr/share/*/kresp* ]] && [[ -e $path ]] && left+=" $path"
    done <<<"$installed"
    state=$(dpkg-query -W -f='${db:Status-Status}' kresp 2>/dev/null)
    if [[ -z $left && ($state == "" || $state == not-installed) ]]; then
      pass "dpkg -r leaves no file"
    else
      fail "dpkg -r leaves no file" "left:${left:- nothing}; dpkg state: $state"
    fi
  else
    fail "dpkg -r" "see $out/remove.log"
  fi
else
  fail "dpkg -i" "$(tail -n 5 "$out/install.log")"
fi

mkdir -p "$out/unpacked"
tar xzf "$tarball" -C "$out/unpacked"
unpacked=$(echo "$out"/unpacked/kresp-*)
problems=$(try_programs "$PWD/$unpacked/bin/kresp" "$PWD/$unpacked/bin/kresp-make" "$out/tar-run")
if [[ -z $problems ]]; then pass "the programs of the .tar.gz run"; else
  fail "the programs of the .tar.gz run" "$problems"
fi
finish
