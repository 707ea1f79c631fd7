#!/usr/bin/env bash
# Sourced by e2e.sh, whose helpers and variables it uses.

# A sparse file of 4 GiB and 64 bytes, which a 32-bit length reads as 64
# bytes: as a target, as a \write_o file and as either file of kresp-make,
# each Windows program refuses it as its Linux build does, with the same
# status and texts (CR LF line ends aside), and writes nothing. So does
# --check a script of 9 GiB and 64 bytes, past its 8 GiB limit.
test_file_beyond_4_gib() {
  local name="a file of 4 GiB and 64 bytes is refused as on Linux" dir=$work/beyond4gib problems=""
  local native=$root/build/release/patcher runs run program args exe
  rm -rf "$dir"
  mkdir -p "$dir"
  truncate -s $((4 * 1024 * 1024 * 1024 + 64)) "$dir/big.bin"
  truncate -s $((9 * 1024 * 1024 * 1024 + 64)) "$dir/huge.kresp"
  printf 'x' >"$dir/small.bin"
  printf '\\exor 0 1\n' >"$dir/exor.kresp"
  printf '\\write_o big.bin 0 4\n' >"$dir/write.kresp"
  runs=("kresp big.bin exor.kresp out.bin" "kresp small.bin write.kresp out.bin"
    "kresp-make big.bin small.bin fix.kresp" "kresp-make small.bin big.bin fix.kresp"
    "kresp-make --check huge.kresp")
  for run in "${runs[@]}"; do
    read -r program args <<<"$run"
    exe=$kresp_exe
    [[ $program == kresp-make ]] && exe=$make_exe
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$dir" && "$native/$program" $args </dev/null >linux.out 2>linux.err
      echo $? >linux.status
      timeout 120 wine "$exe" $args </dev/null >windows.out 2>windows.err
      echo $? >windows.status)
    [[ $(<"$dir/linux.status") == 1 ]] || problems+=" $run: exit $(<"$dir/linux.status") on Linux;"
    [[ $(<"$dir/windows.status") == 1 ]] ||
      problems+=" $run: exit $(<"$dir/windows.status") under Wine;"
    sed 's/$/\r/' "$dir/linux.out" | cmp -s - "$dir/windows.out" ||
      problems+=" $run: standard output differs;"
    sed 's/$/\r/' "$dir/linux.err" | cmp -s - "$dir/windows.err" ||
      problems+=" $run: standard error differs;"
    [[ ! -e $dir/out.bin && ! -e $dir/fix.kresp ]] || problems+=" $run: an output was written;"
    rm -f "$dir/out.bin" "$dir/fix.kresp"
  done
  rm -f "$dir/big.bin" "$dir/huge.kresp"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems (wine/e2e/beyond4gib)"; fi
}
