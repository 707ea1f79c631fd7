#!/usr/bin/env bash
# Runs the release build's kresp and kresp-make where writing goes wrong: a
# full file system, one without free inodes, a folder the user may not write,
# a file-size limit, every signal that ends a process while the temporary
# file is written, OUTPUT's folder renamed meanwhile, files of other owners
# (tools/fault-injection-owners.sh), and a pair of outputs of which the
# second cannot be replaced. Each time OUTPUT must be left as it was (or be
# complete), no temporary file may remain, and a failure must not exit 0.
# Needs root (it mounts small tmpfs file systems and gives files away);
# installs strace, which holds the run still at the flush of its temporary
# file so that the signal arrives mid-write. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit
root=$(pwd)
bash tools/install-missing.sh strace util-linux || exit 1
kresp=$root/build/release/patcher/kresp
make=$root/build/release/patcher/kresp-make
[[ -x $kresp && -x $make ]] || {
  echo "FAIL setup: build the release preset first"
  echo "0 passed, 1 failed"
  exit 1
}
((EUID == 0)) || {
  echo "FAIL setup: mounting the small file systems needs root"
  echo "0 passed, 1 failed"
  exit 1
}

work=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
pass() {
  echo "ok   $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}

# A tmpfs at DIR with the given mount options.
small_fs() {
  mkdir -p "$1"
  mount -t tmpfs -o "$2" tmpfs "$1" || return 1
  mounts+=("$1")
}

# A case's inputs in $work/NAME/in: a 1 MiB target, a script that grows it
# to SIZE bytes, and the old output's bytes in $work/NAME/old.
inputs() {
  local dir=$work/$1 size=$2
  mkdir -p "$dir/in"
  head -c 1048576 /dev/urandom >"$dir/in/target.bin"
  head -c 1048576 /dev/urandom >"$dir/old"
  printf '\\insert 100000 %x 5a\n' $((size - 1048576)) >"$dir/in/script.kresp"
}

# Checks the folder OUT after a run that had to fail: status not 0, OUTPUT as
# the old bytes, nothing else there but the files listed in KEEP.
expect_untouched() {
  local name=$1 status=$2 out=$3 old=$4 keep=$5 problems=""
  ((status != 0)) || problems+=" exit status 0;"
  cmp -s "$out/out.bin" "$old" || problems+=" out.bin changed;"
  local left
  left=$(cd "$out" && ls -A | tr '\n' ' ')
  [[ $left == "$keep" ]] || problems+=" the folder holds: $left;"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_full_file_system() {
  local name="a full file system: OUTPUT as it was, no temporary file" dir=$work/full
  inputs full $((3 * 1048576))
  small_fs "$dir/out" size=2m || {
    fail "$name" "cannot mount a tmpfs"
    return
  }
  cp "$dir/old" "$dir/out/out.bin"
  "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin" </dev/null >"$dir/stdout"
  expect_untouched "$name" $? "$dir/out" "$dir/old" "out.bin "
}

test_no_free_inodes() {
  local name="no free inode beside OUTPUT: refused, OUTPUT as it was" dir=$work/inodes
  inputs inodes $((3 * 1048576))
  small_fs "$dir/out" size=2m,nr_inodes=4 || {
    fail "$name" "cannot mount a tmpfs"
    return
  }
  cp "$dir/old" "$dir/out/out.bin"
  touch "$dir/out/a" "$dir/out/b"
  # The reason is looked for in the Japanese Shift_JIS texts.
  LC_ALL=C KRESP_LANG=ja "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin" \
    </dev/null >"$dir/stdout"
  local status=$?
  expect_untouched "$name" $status "$dir/out" "$dir/old" "a b out.bin "
  iconv -f CP932 -t UTF-8 "$dir/stdout" | grep -q '一時ファイルが作れません' ||
    fail "$name (the reason)" "the refusal does not name the temporary file"
}

test_read_only_folder() {
  local name="a folder the user may not write: refused, OUTPUT as it was" dir=$work/readonly
  inputs readonly $((2 * 1048576))
  mkdir -p "$dir/out"
  cp "$dir/old" "$dir/out/out.bin"
  chmod 666 "$dir/out/out.bin"
  chmod 555 "$dir/out"
  chmod -R a+rX "$dir/in" "$work"
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin" </dev/null >/dev/null
  expect_untouched "$name" $? "$dir/out" "$dir/old" "out.bin "
}

test_file_size_limit() {
  local name="a file-size limit (SIGXFSZ): reported, OUTPUT as it was" dir=$work/fsize
  inputs fsize $((2 * 1048576))
  mkdir -p "$dir/out"
  cp "$dir/old" "$dir/out/out.bin"
  (
    ulimit -f 1536
    exec "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin" </dev/null >/dev/null
  )
  expect_untouched "$name" $? "$dir/out" "$dir/old" "out.bin "
}

# Starts PROGRAM ARGS... under strace, which holds it for DELAY seconds at
# the flush of its temporary file, waits until that file holds SIZE bytes,
# checks that its mode is MODE, runs the command in $mid_write if it is set,
# and sends SIGNAL (none: lets the run go on). Prints problems found on the
# way, the exit status among them unless it is EXPECTED.
signal_mid_write() {
  local signal=$1 out=$2 size=$3 mode=$4 expected=$5 delay=$6
  shift 6
  strace -f -o /dev/null -e trace=fsync -e "inject=fsync:delay_enter=$((delay * 1000000)):when=1" \
    "$@" </dev/null >/dev/null 2>&1 &
  local tracer=$! pid="" temporary="" deadline=$((SECONDS + 60))
  while ((SECONDS < deadline)); do
    temporary=$(find "$out" -name '.kresp-*.tmp' -size "${size}c" 2>/dev/null | head -n 1)
    [[ -n $temporary ]] && break
    sleep 0.05
  done
  pid=$(pgrep -P "$tracer" | head -n 1)
  if [[ -z $temporary || -z $pid ]]; then
    echo " the temporary file never held all its bytes;"
    kill -KILL "$tracer" 2>/dev/null
  else
    [[ $(stat -c %a "$temporary") == "$mode" ]] ||
      echo " the temporary file has mode $(stat -c %a "$temporary"), not $mode;"
    eval "${mid_write:-}"
    [[ $signal == none ]] || kill "-$signal" "$pid"
  fi
  wait "$tracer"
  local status=$?
  ((status == expected)) || echo " exit status $status, not $expected;"
}

# Every signal whose default action ends the process: the temporary file is
# removed, and the process ends by the signal, as it would have (status
# 128 + its number, through strace).
test_signals() {
  local signal
  for signal in INT TERM HUP QUIT USR1 USR2 ALRM PIPE XCPU VTALRM PROF TRAP ABRT SEGV BUS SYS; do
    local name="SIG$signal mid-write: no temporary file left, OUTPUT as it was" dir=$work/sig$signal
    inputs "sig$signal" $((2 * 1048576))
    mkdir -p "$dir/out"
    cp "$dir/old" "$dir/out/out.bin"
    chmod 600 "$dir/out/out.bin"
    local problems
    problems=$(signal_mid_write "$signal" "$dir/out" $((2 * 1048576)) 600 \
      $((128 + $(kill -l "$signal"))) 20 \
      "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin")
    cmp -s "$dir/out/out.bin" "$dir/old" || problems+=" out.bin changed;"
    [[ $(cd "$dir/out" && ls -A | tr '\n' ' ') == "out.bin " ]] ||
      problems+=" the folder holds: $(cd "$dir/out" && ls -A | tr '\n' ' ');"
    if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
  done

  local name="kresp-make: SIGTERM mid-write: no temporary file left, no script" dir=$work/maker
  mkdir -p "$dir"
  head -c 1048576 /dev/urandom >"$dir/original.bin"
  head -c 1048576 /dev/urandom >"$dir/modified.bin"
  (
    cd "$dir" && signal_mid_write TERM "$dir" '+1' 644 143 20 "$make" --ips fix.ips original.bin \
      modified.bin fix.kresp
  ) >"$dir/problems"
  local problems
  problems=$(cat "$dir/problems")
  [[ $(cd "$dir" && ls -A | tr '\n' ' ') == "modified.bin original.bin problems " ]] ||
    problems+=" the folder holds: $(cd "$dir" && ls -A | tr '\n' ' ');"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# OUTPUT's folder renamed mid-write: the run goes on in the folder under its
# new name, or a signal ends it there; either way nothing else is left.
test_folder_renamed() {
  local signal
  for signal in none TERM; do
    local name="the folder renamed mid-write, then signal $signal: nothing left beside OUTPUT"
    local dir=$work/moved$signal expected=0 old problems
    inputs "moved$signal" $((2 * 1048576))
    mkdir -p "$dir/out"
    cp "$dir/old" "$dir/out/out.bin"
    [[ $signal == none ]] || expected=$((128 + $(kill -l "$signal")))
    # shellcheck disable=SC2016 # expanded where the run is held
    problems=$(mid_write='mv "$dir/out" "$dir/moved"' signal_mid_write "$signal" "$dir/out" \
      $((2 * 1048576)) 644 $expected 2 \
      "$kresp" "$dir/in/target.bin" "$dir/in/script.kresp" "$dir/out/out.bin")
    # The script appends 1 MiB of 5a (Z) to the target.
    old=$dir/old
    [[ $signal == none ]] && old=$dir/new &&
      { cat "$dir/in/target.bin" && head -c 1048576 /dev/zero | tr '\0' Z; } >"$old"
    cmp -s "$dir/moved/out.bin" "$old" || problems+=" out.bin is not as it should be;"
    [[ $(cd "$dir/moved" && ls -A | tr '\n' ' ') == "out.bin " ]] ||
      problems+=" the folder holds: $(cd "$dir/moved" && ls -A | tr '\n' ' ');"
    if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
  done
}

# Jobs get their own process groups, so that SIGINT is not ignored in them.
set -m
test_full_file_system
test_no_free_inodes
test_read_only_folder
test_file_size_limit
# A signal that dumps core leaves no core file behind.
ulimit -c 0
test_signals
test_folder_renamed
# shellcheck source=tools/fault-injection-owners.sh
source tools/fault-injection-owners.sh
test_owners
test_pair
echo "$passed passed, $failed failed"
((failed == 0))
