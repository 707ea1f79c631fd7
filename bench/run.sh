#!/usr/bin/env bash
# Whole-process timings of kresp (release build) beside cp of the same image.
#
#   bench/run.sh [ROUNDS] [all|hex|make]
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
# of another IPS creator that takes ORIGINAL MODIFIED PATCH after it. Needs hyperfine and GNU time.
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

# Evaluates an arithmetic expression to the given number of decimals.
calc() { awk "BEGIN { printf \"%.${2:-2}f\", $1 }"; }

# One round of a command, run without a shell and with standard input empty:
# appends each run's wall time to $2.times and the round's mean CPU time to
# $2.cpu, in milliseconds.
round() {
  hyperfine -N --style none --warmup 1 --runs 5 --export-json round.json "$1" >/dev/null
  awk '/"times"/ { on = 1; next } on && /]/ { on = 0 } on { gsub(/[ ,]/, ""); print $0 * 1000 }' \
    round.json >>"$2.times"
  awk -F'[:,]' '/"user"/ { u = $2 } /"system"/ { s = $2 } END { print (u + s) * 1000 }' \
    round.json >>"$2.cpu"
}

# Prints "median min max" of the numbers in a file, one a line.
spread() {
  sort -g "$1" | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f", m, v[1], v[NR] }'
}

mean() { awk '{ s += $1 } END { printf "%.1f", s / NR }' "$1"; }

# Prints the median peak resident set size over 5 runs, in MiB.
peak_mib() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null | tail -n 1
  done | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[3] / 1024 }'
}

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

mib() { calc "$1 / 1048576" 1; }

# One maker command's cells: median (min–max), mean CPU and peak; the
# command's name, then the command.
maker_figures() {
  local key="$1"
  shift
  local k_med k_min k_max
  read -r k_med k_min k_max <<<"$(spread "$key.times")"
  echo "$k_med ($k_min–$k_max) | $(mean "$key.cpu") | $(peak_mib "$@")"
}

median_of() { spread "$1.times" | cut -d' ' -f1; }

# make_pair NAME PAIR: kresp-make --ips on PAIR_a.bin and PAIR_b.bin, beside
# the floor and, if given, the build before and the peer, in alternating
# rounds.
make_pair() {
  local name="$1" a="$2_a.bin" b="$2_b.bin"
  local now=("$build/patcher/kresp-make" --ips out.ips "$a" "$b" out.kresp)
  local floor=(sh -c "cat $a $b >/dev/null; cp out.ips floor.ips; cp out.kresp floor.kresp")
  rm -f out.ips out.kresp
  "${now[@]}" </dev/null >/dev/null
  if [[ ! -f out.ips || ! -f out.kresp ]]; then
    echo "kresp-make $a $b failed" >&2
    exit 1
  fi
  local before=() peer=()
  if [[ -n "${KRESP_MAKE_BEFORE:-}" ]]; then
    mkdir -p before
    before=("$KRESP_MAKE_BEFORE" --ips before/out.ips "$a" "$b" before/out.kresp)
    "${before[@]}" </dev/null >/dev/null
    # The header lines are free text that a build may word otherwise; the
    # patch and the script's commands must be the same bytes.
    if ! cmp -s out.ips before/out.ips ||
      ! cmp -s <(grep -a '^\\' out.kresp) <(grep -a '^\\' before/out.kresp); then
      echo "$name: the outputs differ from KRESP_MAKE_BEFORE's" >&2
      exit 1
    fi
  fi
  # shellcheck disable=SC2206 # PEER is a command line
  [[ -n "${PEER:-}" ]] && peer=($PEER "$a" "$b" peer.ips)
  if [[ ${#peer[@]} -gt 0 ]] && ! "${peer[@]}" </dev/null >/dev/null 2>&1; then
    peer=()  # it refuses this pair
  fi
  rm -f now.times now.cpu before.times before.cpu peer.times peer.cpu floor.times floor.cpu
  for _ in $(seq "$rounds"); do
    round "${now[*]}" now
    [[ ${#before[@]} -gt 0 ]] && round "${before[*]}" before
    [[ ${#peer[@]} -gt 0 ]] && round "${peer[*]}" peer
    round "sh -c '${floor[2]}'" floor
  done
  local outputs budget row
  outputs=$(($(stat -c %s out.ips) + $(stat -c %s out.kresp)))
  budget="$(mib "$(($(stat -c %s "$a") + $(stat -c %s "$b") + outputs + 16 * 1048576))")"
  row="| $name | $(mib "$outputs") | $budget | $(maker_figures now "${now[@]}")"
  if [[ ${#before[@]} -gt 0 ]]; then
    row+=" | $(maker_figures before "${before[@]}")"
  fi
  if [[ ${#peer[@]} -gt 0 ]]; then
    row+=" | $(maker_figures peer "${peer[@]}")"
  elif [[ -n "${PEER:-}" ]]; then
    row+=" | refused | | "
  fi
  row+=" | $(maker_figures floor "${floor[@]}")"
  row+=" | $(calc "$(median_of now) / $(median_of floor)")"
  [[ ${#before[@]} -gt 0 ]] && row+=" | $(calc "$(median_of before) / $(median_of now)")"
  if [[ ${#peer[@]} -gt 0 ]]; then
    row+=" | $(calc "$(median_of peer) / $(median_of now)")"
  elif [[ -n "${PEER:-}" ]]; then
    row+=" | "
  fi
  echo "$row |"
}

maker_cases() {
  local head="| pair | outputs MiB | peak goal MiB | kresp-make ms: median (min–max) | CPU ms | peak MiB"
  local line="|---|---|---|---|---|---"
  local ratios="| kresp-make / floor" ratio_line="|---"
  if [[ -n "${KRESP_MAKE_BEFORE:-}" ]]; then
    head+=" | before ms: median (min–max) | CPU ms | peak MiB"
    line+="|---|---|---"
    ratios+=" | before / kresp-make"
    ratio_line+="|---"
  fi
  if [[ -n "${PEER:-}" ]]; then
    head+=" | peer ms: median (min–max) | CPU ms | peak MiB"
    line+="|---|---|---"
    ratios+=" | peer / kresp-make"
    ratio_line+="|---"
  fi
  echo "$head | floor ms: median (min–max) | CPU ms | peak MiB $ratios |"
  echo "$line|---|---|---$ratio_line|"
  make_pair "16 MiB, 60,000 scattered changes" scattered16
  make_pair "16 MiB, one change of 4 MiB" span16
  make_pair "1 MiB, 3,750 scattered changes" scattered1
  make_pair "64 MiB, every byte changed" every64
}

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
