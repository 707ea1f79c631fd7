# shellcheck shell=bash
# Timing helpers for bench/run.sh, which sources this file in its work
# directory.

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

# Bytes as MiB, one decimal.
mib() { calc "$1 / 1048576" 1; }
