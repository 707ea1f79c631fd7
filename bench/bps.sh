#!/usr/bin/env bash
# kresp-make --bps beside the peer's BPS creation (delta and linear) on the
# BPS pairs (bps_pairs.h), side by side in one run: median wall time, mean CPU
# time, peak resident set and patch size. Every patch of ours is applied with
# kresp, alone and through the made script, and compared with MODIFIED byte
# for byte; with the peer given, with the peer's --apply too.
#
#   PEER=path/to/peer bench/bps.sh [ROUNDS]
#
# PEER is the desktop patcher taking `--create --bps-delta|--bps-linear
# --exact ORIGINAL MODIFIED PATCH` and `--apply --exact PATCH ORIGINAL OUTPUT`;
# without it only kresp-make is measured. BUILD names a build folder
# (default build/bench, configured and built here).
set -euo pipefail

rounds="${1:-3}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${BUILD:-$root/build/bench}")"
peer="${PEER:-}"
[[ -z "$peer" ]] || peer="$(realpath "$peer")"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRESP_BUILD_BENCH=ON \
  -DKRESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target kresp kresp-make kresp_bps_pairs >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/kresp_bps_pairs" .

export KRESP_LANG=en

# measure KEY COMMAND...: one run under /usr/bin/time; appends wall seconds,
# CPU seconds and peak KiB to KEY.runs.
measure() {
  local key="$1"
  shift
  /usr/bin/time -f '%e %U %S %M' -o time.out "$@" </dev/null >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    exit 1
  }
  awk '{ printf "%s %.3f %s\n", $1, $2 + $3, $4 }' time.out >>"$key.runs"
}

# The cells of one tool: median wall s, mean CPU s, highest peak MiB.
cells() {
  sort -g "$1.runs" | awk '{ w[NR] = $1; c += $2; if ($3 > p) p = $3 } END {
    m = NR % 2 ? w[(NR + 1) / 2] : (w[NR / 2] + w[NR / 2 + 1]) / 2
    printf "%.2f | %.2f | %.1f", m, c / NR, p / 1024 }'
}

# Fails unless OUTPUT is MODIFIED.
same() {
  cmp -s "$1" "$2" || {
    echo "$3: the result differs from MODIFIED" >&2
    exit 1
  }
}

header="| pair | kresp-make --bps: wall s | CPU s | peak MiB | patch bytes"
[[ -z "$peer" ]] || header+=" | delta: wall s | CPU s | peak MiB | patch bytes"
[[ -z "$peer" ]] || header+=" | linear: wall s | CPU s | peak MiB | patch bytes"
table="$header |"$'\n'"$(sed 's/[^|]*/---/g; s/^---//; s/---$//' <<<"$header")"
total_ours=0 total_delta=0
for a in text1_a.bin expand2to4_a.bin insert4_a.bin expand16to32_a.bin shift64_a.bin; do
  pair="${a%_a.bin}" b="${a%_a.bin}_b.bin"
  rm -f ./*.runs
  for _ in $(seq "$rounds"); do
    rm -f ours.bps ours.kresp
    measure ours "$build/patcher/kresp-make" --bps ours.bps "$a" "$b" ours.kresp
    if [[ -n "$peer" ]]; then
      measure delta "$peer" --create --bps-delta --exact "$a" "$b" delta.bps
      measure linear "$peer" --create --bps-linear --exact "$a" "$b" linear.bps
    fi
  done
  "$build/patcher/kresp" "$a" ours.bps out.bin </dev/null >/dev/null
  same out.bin "$b" "$pair: kresp with the patch"
  "$build/patcher/kresp" "$a" ours.kresp out.bin </dev/null >/dev/null
  same out.bin "$b" "$pair: kresp with the script"
  "$build/patcher/kresp-make" --check ours.kresp >/dev/null
  row="| $pair | $(cells ours) | $(stat -c %s ours.bps)"
  total_ours=$((total_ours + $(stat -c %s ours.bps)))
  if [[ -n "$peer" ]]; then
    "$peer" --apply --exact ours.bps "$a" out.bin >/dev/null
    same out.bin "$b" "$pair: the peer's --apply with our patch"
    row+=" | $(cells delta) | $(stat -c %s delta.bps) | $(cells linear) | $(stat -c %s linear.bps)"
    total_delta=$((total_delta + $(stat -c %s delta.bps)))
  fi
  table+=$'\n'"$row |"
  echo "$pair done" >&2
done
echo "$table"
echo
totals="Patches in total: kresp-make --bps $total_ours bytes"
[[ -z "$peer" ]] || totals+=", the peer's delta $total_delta bytes"
echo "$totals."
echo "$(nproc) cores; $rounds rounds, the tools alternating within each round."
