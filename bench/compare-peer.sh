#!/usr/bin/env bash
# A one-off check, not part of CI: patches made by a peer patcher, applied
# by kresp and by the peer, must give the same bytes.
#
#   PEER=/path/to/peer bench/compare-peer.sh [SEEDS]
#
# SIZES, when set, lists the sizes in MiB to make pairs of (default "1 17 64").
# For each seeded pair of kresp_make_pairs (in-place edits, growth, shrink,
# moved blocks; 1 MiB, 17 MiB, past the 16 MiB that IPS offsets reach, and
# 64 MiB) and each of the peer's styles (--bps, --bps-linear, --ips), the
# peer makes the patch ("--create STYLE --exact A B PATCH") and applies it
# ("--apply --exact PATCH A OUT"); kresp applies it in the script's place.
# KRESP_EXE, when set, is the Windows build, applied under Wine as well.
# Prints a Markdown table; exits 1 when an output differs.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/bench}"
seeds="${1:-2}"
peer="${PEER:?PEER names the peer patcher}"
kresp_exe="${KRESP_EXE:-}"
read -r -a sizes <<<"${SIZES:-1 17 64}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRESP_BUILD_BENCH=ON >/dev/null || exit 1
cmake --build "$build" -j2 --target kresp kresp_make_pairs >/dev/null || exit 1
kresp="${KRESP:-$build/patcher/kresp}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# "same", "differs", or what went wrong instead.
compare() {
  if [[ ! -f $1 ]]; then
    echo "no output"
  elif cmp -s "$1" "$2"; then
    echo "same"
  else
    echo "differs"
  fi
}

header="| pair | MiB | seed | style | patch bytes | peer = MODIFIED | kresp = peer |"
separator="|---|---|---|---|---|---|---|"
if [[ -n $kresp_exe ]]; then
  header+=" KRESP.exe = peer |"
  separator+="---|"
fi
echo "$header"
echo "$separator"
differences=0
for kind in edits grow shrink moved; do
  for mib in "${sizes[@]}"; do
    for ((seed = 1; seed <= seeds; ++seed)); do
      "$build/bench/kresp_make_pairs" . "$kind" "$mib" "$seed" || exit 1
      for style in --bps --bps-linear --ips; do
        rm -f patch peer.bin kresp.bin exe.bin
        if ! "$peer" --create "$style" --exact a.bin b.bin patch >/dev/null 2>&1 || [[ ! -s patch ]]; then
          echo "| $kind | $mib | $seed | $style | the peer makes none | | |"
          continue
        fi
        "$peer" --apply --exact patch a.bin peer.bin >/dev/null 2>&1
        "$kresp" a.bin patch kresp.bin </dev/null >/dev/null 2>&1
        row="| $kind | $mib | $seed | $style | $(stat -c %s patch) | $(compare peer.bin b.bin) |"
        row+=" $(compare kresp.bin peer.bin) |"
        [[ $(compare kresp.bin peer.bin) == same ]] || differences=$((differences + 1))
        if [[ -n $kresp_exe ]]; then
          timeout 600 wine "$kresp_exe" a.bin patch exe.bin </dev/null >/dev/null 2>&1
          row+=" $(compare exe.bin peer.bin) |"
          [[ $(compare exe.bin peer.bin) == same ]] || differences=$((differences + 1))
        fi
        echo "$row"
      done
    done
  done
done
echo
echo "$differences outputs differ from the peer's"
((differences == 0))
