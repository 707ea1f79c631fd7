# shellcheck shell=bash disable=SC2154
# Part of tools/fault-injection.sh, which sources it: runs where owners and
# the sticky bit count, so as root and as user and group 65534 (nobody).

# A file of another user, replaced by root, keeps its owner, group and
# set-user-ID bit. One of root, replaced by nobody (who may write the file
# and the folder, but not give the file to root), loses its set-user-ID and
# set-group-ID bits with its owner.
test_owners() {
  local dir=$work/owners problems=""
  inputs owners $((2 * 1048576))
  mkdir -p "$dir/out"
  chmod 777 "$dir/out"
  chmod -R a+rX "$dir/in" "$work"
  cp "$dir/old" "$dir/out/theirs.bin"
  chown 65534:65534 "$dir/out/theirs.bin"
  chmod 4755 "$dir/out/theirs.bin"
  "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/theirs.bin" </dev/null >/dev/null ||
    problems+=" exit status $?;"
  [[ $(stat -c '%u:%g %a' "$dir/out/theirs.bin") == "65534:65534 4755" ]] ||
    problems+=" the file is $(stat -c '%u:%g %a' "$dir/out/theirs.bin");"
  local name="root replaces another user's file: owner, group and mode kept"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi

  problems=""
  cp "$dir/old" "$dir/out/roots.bin"
  chmod 6777 "$dir/out/roots.bin"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/roots.bin" </dev/null \
    >/dev/null || problems+=" exit status $?;"
  [[ $(stat -c '%u:%g %a' "$dir/out/roots.bin") == "65534:65534 777" ]] ||
    problems+=" the file is $(stat -c '%u:%g %a' "$dir/out/roots.bin");"
  [[ $(cd "$dir/out" && ls -A | tr '\n' ' ') == "roots.bin theirs.bin " ]] ||
    problems+=" the folder holds: $(cd "$dir/out" && ls -A | tr '\n' ' ');"
  name="another user replaces root's set-user-ID file: it becomes theirs without the bits"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# kresp-make writes its pair as one. In a sticky folder nobody may write
# root's fix.kresp but not rename over it: the new fix.ips, already in its
# place by then, must be put back.
test_pair() {
  local name="kresp-make: a script that cannot be renamed over leaves both files as they were"
  local dir=$work/pair problems=""
  mkdir -p "$dir"
  head -c 65536 /dev/urandom >"$dir/original.bin"
  head -c 65536 /dev/urandom >"$dir/modified.bin"
  echo "old ips" >"$work/pair.ips"
  echo "old script" >"$work/pair.kresp"
  cp "$work/pair.ips" "$dir/fix.ips"
  cp "$work/pair.kresp" "$dir/fix.kresp"
  chown 65534:65534 "$dir/fix.ips"
  chmod 666 "$dir/fix.kresp"
  chmod 1777 "$dir"
  chmod -R a+rX "$work"
  (cd "$dir" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$make" --ips fix.ips original.bin modified.bin fix.kresp </dev/null >/dev/null 2>&1)
  local status=$?
  ((status == 1)) || problems+=" exit status $status;"
  cmp -s "$dir/fix.ips" "$work/pair.ips" || problems+=" fix.ips changed;"
  cmp -s "$dir/fix.kresp" "$work/pair.kresp" || problems+=" fix.kresp changed;"
  [[ $(cd "$dir" && ls -A | tr '\n' ' ') == "fix.ips fix.kresp modified.bin original.bin " ]] ||
    problems+=" the folder holds: $(cd "$dir" && ls -A | tr '\n' ' ');"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}
