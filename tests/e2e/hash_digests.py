#!/usr/bin/env python3
"""kresp-make --hash against Python's own digests (zlib, hashlib) on a table
of files: empty, one byte, an iNES image and its headerless form, sizes
around the 64-byte blocks and the maker's 1 MiB reading pieces, 17 MiB.
Usage: hash_digests.py KRESP_MAKE"""
import hashlib
import os
import random
import subprocess
import sys
import tempfile
import zlib

MiB = 1 << 20
INES = b"NES\x1a"


def pseudo_hash(data):
    h = 0
    for b in data[16:]:
        h = (h * 137 + b) & 0xFFFFFF
    return h


def digest_lines(data):
    return [
        "大きさ：%d バイト" % len(data),
        "CRC32：%08X" % zlib.crc32(data),
        "MD5：" + hashlib.md5(data).hexdigest(),
        "SHA-1：" + hashlib.sha1(data).hexdigest(),
    ]


def expected(name, data):
    lines = [name, "ハッシュもどき (\\hash_pre と \\hash_res の値)：%06X" % pseudo_hash(data)]
    lines += digest_lines(data)
    if len(data) >= 16 and data.startswith(INES):
        lines += ["iNES ヘッダ（先頭 16 バイト）を除くと："] + digest_lines(data[16:])
    return lines


def main():
    kresp_make = os.path.abspath(sys.argv[1])
    rng = random.Random(19)
    image = INES + bytes([2, 1, 0x41, 0]) + bytes(8) + rng.randbytes(40 * 1024)
    files = {
        "empty.bin": b"",
        "one.bin": b"\x7f",
        "image.nes": image,
        "headerless.bin": image[16:],
        "header-only.nes": image[:16],
        "short-magic.bin": INES + b"\x01" * 11,
        "block-55.bin": rng.randbytes(55),
        "block-64.bin": rng.randbytes(64),
        "block-65.bin": rng.randbytes(65),
        "piece-plus-17.nes": INES + rng.randbytes(MiB + 13),
        "big-17mib.bin": rng.randbytes(17 * MiB),
    }
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        names = list(files)
        # The labels are read as the Japanese Shift_JIS texts.
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG"))}
        env["KRESP_LANG"] = "ja"
        run = subprocess.run([kresp_make, "--hash", *names], cwd=folder, capture_output=True, env=env)
        if run.returncode != 0:
            print("FAIL kresp-make --hash exited with %d" % run.returncode)
            return 1
        got = run.stdout.decode("cp932").splitlines()
        start = 0
        for name in names:
            lines = expected(name, files[name])
            mine = got[start : start + len(lines)]
            start += len(lines)
            ok = mine == lines
            failed += not ok
            print(("ok   " if ok else "FAIL ") + name)
            if not ok:
                print("  expected: %r\n  got:      %r" % (lines, mine))
        if len(got) != start:
            print("FAIL %d lines printed, %d expected" % (len(got), start))
            failed += 1
    print("%d checked, %d failed" % (len(files), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
