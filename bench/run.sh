#!/usr/bin/env bash
# Whole-process timings of kresp (release build) beside cp of the same image.
#
#   bench/run.sh [ROUNDS] [all|hex|make|xdelta]
#
# Builds kresp and the input generator into build/bench (or $BUILD_DIR),
# writes the inputs into a fresh temporary directory and prints Markdown
# tables; KRESP names another kresp binary to time instead. Each workload runs in ROUNDS rounds (default 10) of 5 timed runs
# after one warm-up run, alternating with rounds of cp, so that a change in
# the machine's load hits both alike. Shown: median wall time with the
# fastest and slowest run, mean CPU time (user + system), median peak RSS
# over 5 runs, and the ratio of the medians. The hex script workloads are
# timed against their own floor instead: reading the script and copying the
# image (`cat SCRIPT >/dev/null; cp IMAGE OUT` in one sh). "hex" runs only
# those. "make" times kresp-make --ips on four pairs of images instead,
# beside its floor (reading both images, writing the two outputs): the
# same bytes, the peak beside ORIGINAL + MODIFIED + outputs + 16 MiB.
# KRESP_MAKE_BEFORE names another kresp-make to time beside it (its patch
# and its script's commands must be the same bytes), PEER the command line
# of another IPS creator that takes ORIGINAL MODIFIED PATCH after it. "xdelta"
# applies a default xdelta3 patch beside cp and beside xdelta3 -d only.
# Needs hyperfine, GNU time and xdelta3.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/bench}"
rounds="${1:-10}"
only="${2:-all}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKRESP_BUILD_BENCH=ON \
  -DKRESP_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kresp kresp-make \
  kresp_bench_inputs >/dev/null
# KRESP names another kresp to time, such as a build of an earlier commit.
kresp="${KRESP:-$build/patcher/kresp}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/bench/kresp_bench_inputs" "$work"
cd "$work"
: >empty.kresp
# shellcheck source=bench/timing.sh
source "$root/bench/timing.sh"
# shellcheck source=bench/maker.sh
source "$root/bench/maker.sh"

# A failed run writes no output, so its presence shows that the run worked.
check_run() {
  rm -f out.bin
  "$kresp" "$1" "$2" out.bin </dev/null >/dev/null
  if [[ ! -f out.bin ]]; then
    echo "kresp $1 $2 failed" >&2
    exit 1
  fi
}

declare -A median cpu

# measure NAME IMAGE SCRIPT [FLOOR]: the floor is cp of the image unless a
# shell command line is given for it.
measure() {
  local name="$1" image="$2" script="$3"
  local floor="${4:-cp $image copy.bin}" floor_run=(cp "$image" copy.bin)
  [[ $# -ge 4 ]] && floor_run=(sh -c "$floor") && floor="sh -c '$floor'"
  check_run "$image" "$script"
  rm -f kresp.times kresp.cpu cp.times cp.cpu
  for _ in $(seq "$rounds"); do
    round "$kresp $image $script out.bin" kresp
    round "$floor" cp
  done
  local k_med k_min k_max c_med c_min c_max
  read -r k_med k_min k_max <<<"$(spread kresp.times)"
  read -r c_med c_min c_max <<<"$(spread cp.times)"
  median[$name]="$k_med"
  median[cp $name]="$c_med"
  cpu[$name]="$(mean kresp.cpu)"
  cpu[cp $name]="$(mean cp.cpu)"
  printf '| %s | %s (%s–%s) | %s | %s | %s (%s–%s) | %s | %s | %s |\n' "$name" \
    "$k_med" "$k_min" "$k_max" "$(mean kresp.cpu)" "$(peak_mib "$kresp" "$image" "$script" out.bin)" \
    "$c_med" "$c_min" "$c_max" "$(mean cp.cpu)" "$(peak_mib "${floor_run[@]}")" \
    "$(calc "$k_med / $c_med")"
}

header() {
  local floor="${1:-cp}"
  echo "| workload | kresp ms: median (min–max) | kresp CPU ms | kresp peak RSS MiB | $floor ms: median (min–max) | $floor CPU ms | $floor peak RSS MiB | kresp / $floor |"
  echo "|---|---|---|---|---|---|---|---|"
}

e16="empty script, 16 MiB"
i60="\\ips_o 60,000 records, 16 MiB"
grow="\\ips_o 4,096 growing records, 12 → 16 MiB"
w4="\\write_i 4 MiB as hex, 16 MiB"
h16="\\hash_pre + \\hash_res, 16 MiB"
e32="empty script, 32 MiB"
i120="\\ips_o 120,000 records, 16 MiB"
w8="\\write_i 8 MiB as hex, 16 MiB"
h32="\\hash_pre + \\hash_res, 32 MiB"

hex_scripts() {
  local crlf="\\write_i 4 MiB, hex lines of 64 digits, CR LF, upper case, 16 MiB"
  local lf="\\write_i 4 MiB, hex lines of 64 digits, LF, lower case, 16 MiB"
  header "floor"
  measure "$crlf" image16.bin hex_crlf.kresp "cat hex_crlf.kresp >/dev/null; cp image16.bin copy.bin"
  measure "$lf" image16.bin hex_lf.kresp "cat hex_lf.kresp >/dev/null; cp image16.bin copy.bin"
  echo
  # The time beyond the floor for each byte of the script, wall and CPU.
  echo "| hex script | script bytes | wall ns per script byte beyond the floor | CPU ns per script byte beyond the floor |"
  echo "|---|---|---|---|"
  local name file bytes
  for name in "$crlf" "$lf"; do
    file=hex_lf.kresp
    [[ "$name" == "$crlf" ]] && file=hex_crlf.kresp
    bytes="$(stat -c %s "$file")"
    printf '| %s | %s | %s | %s |\n' "$name" "$bytes" \
      "$(calc "(${median[$name]} - ${median[cp $name]}) * 1000000 / $bytes")" \
      "$(calc "(${cpu[$name]} - ${cpu[cp $name]}) * 1000000 / $bytes")"
  done
}

# A default xdelta3 patch (LZMA sections, Adler-32s) of the 60,000 records'
# edits, given in the script's place: against cp, then against xdelta3 -d.
xdelta_cases() {
  local name="xdelta3 patch of 60,000 edits, 16 MiB"
  check_run image16.bin ips_1.kresp
  mv out.bin edited16.bin
  xdelta3 -e -f -s image16.bin edited16.bin edits.xdelta
  header
  measure "$name" image16.bin edits.xdelta
  echo
  header "xdelta3 -d"
  measure "$name, beside xdelta3 -d" image16.bin edits.xdelta \
    "xdelta3 -d -f -s image16.bin edits.xdelta copy.bin"
}

if [[ "$only" == xdelta ]]; then
  xdelta_cases
  exit 0
fi

if [[ "$only" == make ]]; then
  maker_cases
  exit 0
fi

if [[ "$only" == hex ]]; then
  hex_scripts
  exit 0
fi

header
measure "$e16" image16.bin empty.kresp
measure "$i60" image16.bin ips_1.kresp
measure "$grow" image12.bin grow.kresp
measure "$w4" image16.bin write_1.kresp
measure "$h16" image16.bin hash_16.kresp
echo
echo "Doubled inputs:"
echo
header
measure "$e32" image32.bin empty.kresp
measure "$i120" image16.bin ips_2.kresp
measure "$w8" image16.bin write_2.kresp
measure "$h32" image32.bin hash_32.kresp
echo

# The time a workload takes beyond the empty script on the same image, for
# the single and the doubled input; linear work doubles it.
beyond() { calc "${median[$1]} - ${median[$2]}" 1; }
row() { printf '| %s | %s | %s | %s |\n' "$1" "$2" "$3" "$(calc "$3 / $2")"; }
echo "| linearity | single | doubled | ratio |"
echo "|---|---|---|---|"
row "\\ips_o 60,000 → 120,000 records: ms beyond the empty script" "$(beyond "$i60" "$e16")" "$(beyond "$i120" "$e16")"
row "\\write_i 4 → 8 MiB: ms beyond the empty script" "$(beyond "$w4" "$e16")" "$(beyond "$w8" "$e16")"
row "empty script, image 16 → 32 MiB: kresp ms" "${median[$e16]}" "${median[$e32]}"
row "empty script, image 16 → 32 MiB: cp ms" "${median[cp $e16]}" "${median[cp $e32]}"
row "\\hash_pre + \\hash_res, image 16 → 32 MiB: kresp ms" "${median[$h16]}" "${median[$h32]}"
echo
echo "Hex scripts against their floor:"
echo
hex_scripts
echo
echo "kresp-make against its floor:"
echo
maker_cases
echo
echo "xdelta patches against cp and xdelta3 -d:"
echo
xdelta_cases
