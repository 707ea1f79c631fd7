# shellcheck shell=bash
# kresp-make's timings for bench/run.sh, which sources this file after
# timing.sh: $build, $rounds, and KRESP_MAKE_BEFORE and PEER as run.sh
# describes them.
# shellcheck disable=SC2154 # build and rounds are run.sh's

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
  local floor_run=(sh -c "cat $a $b >/dev/null; cp out.ips floor.ips; cp out.kresp floor.kresp")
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
    round "sh -c '${floor_run[2]}'" floor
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
  row+=" | $(maker_figures floor "${floor_run[@]}")"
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
