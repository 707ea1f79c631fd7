#!/usr/bin/env bash
# Sourced by e2e.sh, whose helpers and variables it uses.

# Whether the folder holds a temporary file of SIZE bytes.
holds_temporary() { [[ -n $(find "$1" -name '.kresp-*.tmp' -size "$2c") ]]; }

# OUTPUT's folder renamed while KRESP.exe writes its temporary file (strace
# holds the run at the file's flush). KRESP.exe makes, renames and removes
# the file through its own and the folder's open handles, and keeps the file
# open throughout, so that Windows refuses to rename the folder meanwhile.
# Linux's mv renames it all the same, and Wine's server renames and removes
# files by the names they had when opened: the rename fails. The run must
# say so (status 1, with the reason) and leave the old output in the folder
# under its new name; the temporary file stays there, out of Wine's reach.
# A status 0 must come with the whole output.
test_folder_renamed_mid_write() {
  local name="OUTPUT's folder renamed mid-write: nothing left beside OUTPUT, the outcome reported"
  local dir=$work/moved problems="" status
  need_packages strace
  rm -rf "$dir"
  mkdir -p "$dir/in" "$dir/out"
  head -c 1048576 /dev/urandom >"$dir/in/target.bin"
  head -c 1048576 /dev/urandom >"$dir/old"
  cp "$dir/old" "$dir/out/out.bin"
  printf '\\insert 100000 100000 5a\n' >"$dir/in/script.kresp"
  { cat "$dir/in/target.bin" && head -c 1048576 /dev/zero | tr '\0' Z; } >"$dir/new"
  strace -f -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=3000000:when=1 \
    wine "$kresp_exe" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin" \
    </dev/null >"$dir/stdout" 2>"$dir/stderr" &
  local tracer=$!
  wait_until 120 holds_temporary "$dir/out" 2097152 ||
    problems+=" the temporary file never held all its bytes;"
  mv "$dir/out" "$dir/moved"
  wait "$tracer"
  status=$?
  case $status in
    0) cmp -s "$dir/moved/out.bin" "$dir/new" || problems+=" status 0, but out.bin is not the output;" ;;
    1)
      cmp -s "$dir/moved/out.bin" "$dir/old" || problems+=" status 1, but out.bin changed;"
      grep -q "Cannot write the output file" "$dir/stdout" || problems+=" status 1 without its report;"
      ;;
    *) problems+=" exit status $status;" ;;
  esac
  [[ $(listing "$dir/moved" | sed 's/\.kresp-[0-9]*-0-0\.tmp //') == "out.bin " ]] ||
    problems+=" the folder holds: $(listing "$dir/moved");"
  if [[ -z $problems ]]; then pass "$name (status $status)"; else fail "$name" "$problems"; fi
}
