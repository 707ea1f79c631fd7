#!/usr/bin/env bash
# Applying a patch file to a 16 MiB image, per format: kresp (TARGET PATCH
# OUTPUT, which writes a temporary file, flushes it and its folder and renames
# it) beside a durable copy of the image (cp, then sync of the copy and its
# folder) and beside a peer's apply of the same patch.
#
#   PEER=/path/to/peer bench/apply.sh [RUNS]
#
# Builds kresp and kresp_make_pairs into build/bench (or $BUILD_DIR); KRESP
# names another kresp to time. PEER is a patcher that takes
# "--create --ips|--bps|--bps-linear --exact A B PATCH" and
# "--apply --exact PATCH A OUT"; without it the peer's columns stay empty.
# The pair is kresp_make_pairs' "edits" pair (2,000 runs changed in place),
# its UPS patch from the tests' writer. Each of RUNS rounds (default 10) runs
# every command once, in turn, so that the machine's load hits all alike.
# Shown: the median wall time, the mean CPU time (user + system), and the
# ratios of the medians. Needs GNU time.
#
# A format is two functions and a word in $formats: make_NAME writes
# patch.NAME from a.bin and b.bin, peer_NAME sets peer_run to the command
# line of the tool that applies it to a.bin, writing out.bin.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/bench}"
runs="${1:-10}"
peer="${PEER:-}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRESP_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target kresp kresp_make_pairs >/dev/null
kresp="${KRESP:-$build/patcher/kresp}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/kresp_make_pairs" . edits 16 1

formats=(ips bps bps_linear ups)
peer_make() { "$peer" --create "$1" --exact a.bin b.bin "$2" >/dev/null; }
make_ips() { peer_make --ips patch.ips; }
make_bps() { peer_make --bps patch.bps; }
make_bps_linear() { peer_make --bps-linear patch.bps_linear; }
make_ups() { cp b.ups patch.ups; }
peer_apply=("$peer" --apply --exact)
peer_ips() { peer_run=("${peer_apply[@]}" patch.ips a.bin out.bin); }
peer_bps() { peer_run=("${peer_apply[@]}" patch.bps a.bin out.bin); }
peer_bps_linear() { peer_run=("${peer_apply[@]}" patch.bps_linear a.bin out.bin); }
peer_ups() { peer_run=("${peer_apply[@]}" patch.ups a.bin out.bin); }

# The peer makes the IPS and BPS patches; without it only UPS is timed.
if [[ -z $peer ]]; then formats=(ups); fi

# timed NAME COMMAND...: one run on an empty standard input, its wall and
# CPU seconds appended to NAME.wall and NAME.cpu.
timed() {
  local name=$1
  shift
  rm -f out.bin
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" </dev/null >/dev/null
  awk '{ print $1 >>"'"$name"'.wall"; print $2 + $3 >>"'"$name"'.cpu" }' time.txt
}

median() {
  sort -g "$1" | awk '{ v[NR] = $1 }
    END { printf "%.0f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) * 1000 }'
}
mean() { awk '{ s += $1 } END { printf "%.0f", s / NR * 1000 }' "$1"; }
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }

for format in "${formats[@]}"; do
  "make_$format"
  "$kresp" a.bin "patch.$format" out.bin </dev/null >/dev/null
  cmp -s out.bin b.bin || { echo "kresp's $format output differs from b.bin" >&2; exit 1; }
  if [[ -n $peer ]]; then
    "peer_$format"
    "${peer_run[@]}" >/dev/null
    cmp -s out.bin b.bin || { echo "the peer's $format output differs from b.bin" >&2; exit 1; }
  fi
done

for ((round = 0; round < runs; ++round)); do
  timed copy sh -c 'cp a.bin out.bin && sync out.bin .'
  for format in "${formats[@]}"; do
    timed "kresp-$format" "$kresp" a.bin "patch.$format" out.bin
    if [[ -n $peer ]]; then
      "peer_$format"
      timed "peer-$format" "${peer_run[@]}"
    fi
  done
done

echo "16 MiB image, $(nproc) CPUs, $runs runs each; times in ms: median wall / mean CPU"
echo
echo "| format | patch | durable cp | kresp | peer | kresp / cp (wall) | kresp / peer (wall) |"
echo "|---|---|---|---|---|---|---|"
copy_wall=$(median copy.wall)
for format in "${formats[@]}"; do
  wall=$(median "kresp-$format.wall")
  peer_cell="" peer_ratio=""
  if [[ -n $peer ]]; then
    peer_wall=$(median "peer-$format.wall")
    peer_cell="$peer_wall / $(mean "peer-$format.cpu")"
    peer_ratio=$(ratio "$wall" "$peer_wall")
  fi
  echo "| $format | $(stat -c %s "patch.$format") B | $copy_wall / $(mean copy.cpu) |" \
    "$wall / $(mean "kresp-$format.cpu") | $peer_cell | $(ratio "$wall" "$copy_wall") | $peer_ratio |"
done
