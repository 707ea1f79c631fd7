#!/usr/bin/env bash
# tests/decoders/check.sh COMMAND...
#
# Runs COMMAND (decoder_check, "wine decoder_check.exe" or "node
# decoder_check.js", by absolute paths: it works in a folder of its own)
# on streams made here by Debian's xz and bzip2: an .xz with LZMA2 and no
# check, one with a CRC64, a .bz2, and each of them truncated or damaged,
# which must be refused. Ends with "N passed, N failed".
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Text with repeats for the matchers, and bytes of every value.
{
  seq 1 20000
  for ((i = 0; i < 256; i++)); do printf '%b' "\\x$(printf %02x "$i")"; done
} >plain.bin
xz --format=xz --check=none --lzma2=preset=6 -c plain.bin >none.xz
xz --format=xz --check=crc64 -c plain.bin >crc64.xz
bzip2 -9 -c plain.bin >plain.bz2
head -c 4000 plain.bz2 >truncated.bz2
head -c 4000 none.xz >truncated.xz
# A byte in the middle of the compressed data, flipped.
flip() {
  local size
  size=$(stat -c %s "$1")
  cp "$1" "$2"
  printf '\xff' | dd of="$2" bs=1 seek=$((size / 2)) conv=notrunc status=none
  cmp -s "$1" "$2" || return 0
  printf '\x00' | dd of="$2" bs=1 seek=$((size / 2)) conv=notrunc status=none
}
flip crc64.xz damaged.xz
flip plain.bz2 damaged.bz2

passed=0
failed=0
# FORMAT INPUT STATUS: the status the decoder must end with.
expect() {
  local output status
  output=$("${command[@]}" "$1" "$2" plain.bin 2>&1)
  status=$?
  if ((status == $3)); then
    passed=$((passed + 1))
    echo "ok   $2: status $status: $output"
  else
    failed=$((failed + 1))
    echo "FAIL $2: status $status, expected $3: ${output:0:400}"
  fi
}
command=("$@")
expect xz none.xz 0
expect xz crc64.xz 0
expect bz2 plain.bz2 0
expect xz truncated.xz 1
expect xz damaged.xz 1
expect bz2 truncated.bz2 1
expect bz2 damaged.bz2 1
echo "$passed passed, $failed failed"
((failed == 0))
