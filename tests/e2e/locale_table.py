#!/usr/bin/env python3
"""Both programs under each kind of locale, on a terminal and through a pipe.

For every row: kresp's usage and kresp-make's report come in the language
and the encoding that the row expects, the same on a pseudo-terminal as
through a pipe (a terminal adds only the Enter prompt after kresp's usage),
and the scripts kresp-make writes are identical either way, their header in
the row's language.

Usage: locale_table.py KRESP KRESP_MAKE. Prints one line per failure and
"N passed, N failed".
"""
import os
import pty
import subprocess
import sys
import tempfile
import tty

USAGE = {
    "ja": "使い方\nkresp (対象ファイル名) (krespパッチ) (出力ファイル名)\n",
    "en": "Usage:\nkresp (target file) (kresp script) (output file)\n",
}
PRESS_ENTER = {"ja": "Enterキーを押してください。\n", "en": "Press Enter.\n"}
WROTE = {"ja": "{}\nを書き込みました。\n", "en": "Wrote {}\n"}
HEADER = {
    "ja": "kresp-make で作ったパッチです。",
    "en": "Made by kresp-make.",
}
ENCODING = {"sjis": "cp932", "utf8": "utf-8"}

# The variables of each row, the language and the encoding it must give.
ROWS = [
    ({}, "ja", "sjis"),
    ({"LANG": "C"}, "ja", "sjis"),
    ({"LANG": "POSIX"}, "ja", "sjis"),
    ({"LANG": "C.UTF-8"}, "ja", "utf8"),
    ({"LANG": "ja_JP.UTF-8"}, "ja", "utf8"),
    ({"LANG": "ja_JP.SJIS"}, "ja", "sjis"),
    ({"LANG": "en_US.UTF-8"}, "en", "utf8"),
    ({"LANG": "en_US"}, "en", "sjis"),
    ({"LANG": "de_DE.UTF-8"}, "en", "utf8"),
    ({"LANG": "en_US.UTF-8", "KRESP_LANG": "JA"}, "ja", "utf8"),
    ({"LANG": "ja_JP.UTF-8", "KRESP_LANG": "english"}, "en", "utf8"),
    ({"KRESP_LANG": "en_US"}, "en", "sjis"),
    ({"LANG": "en_US.UTF-8", "KRESP_LANG": "C"}, "ja", "utf8"),
    ({"LANG": "ja_JP.UTF-8", "LANGUAGE": "en:ja"}, "en", "utf8"),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "fr:ja"}, "ja", "utf8"),
    ({"LANG": "C.UTF-8", "LANGUAGE": "en"}, "ja", "utf8"),
    ({"LANG": "en_US.UTF-8", "LC_ALL": "ja_JP.UTF-8"}, "ja", "utf8"),
    ({"LANG": "ja_JP.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, "en", "utf8"),
    ({"LANG": "ja_JP.UTF-8", "LC_ALL": "C"}, "ja", "sjis"),
]


def environment(row):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("LC_") and k not in ("LANG", "LANGUAGE", "KRESP_LANG")}
    env.update(row)
    return env


def run(argv, env, cwd, terminal):
    """Standard output of a run whose input is at its end, and its status."""
    if not terminal:
        done = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
        return done.stdout, done.returncode
    master, slave = pty.openpty()
    tty.setraw(slave)  # bytes as written, no CR added before LF
    child = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave,
                             stderr=subprocess.DEVNULL)
    os.close(slave)
    out = b""
    while True:
        try:
            piece = os.read(master, 4096)
        except OSError:  # the terminal's other side is closed
            break
        if not piece:
            break
        out += piece
    os.close(master)
    return out, child.wait(timeout=60)


def main():
    kresp, make = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        original = b"NES\x1a" + bytes(12) + bytes(range(64))
        with open(os.path.join(folder, "a.nes"), "wb") as f:
            f.write(original)
        with open(os.path.join(folder, "b.nes"), "wb") as f:
            f.write(original[:40] + b"changed" + original[47:])
        for number, (row, language, encoding) in enumerate(ROWS):
            env = environment(row)
            name = " ".join("%s=%s" % item for item in row.items()) or "no locale"
            codec = ENCODING[encoding]
            scripts = []
            for terminal in (False, True):
                where = "a terminal" if terminal else "a pipe"
                wanted = USAGE[language] + (PRESS_ENTER[language] if terminal else "")
                out, status = run([kresp], env, folder, terminal)
                if status != 2 or out != wanted.encode(codec):
                    failures.append("%s, kresp on %s: status %d, %r" % (name, where, status, out))
                script = "s%d%s.kresp" % (number, "t" if terminal else "p")
                out, status = run([make, "a.nes", "b.nes", script], env, folder, terminal)
                if status != 0 or out != WROTE[language].format(script).encode(codec):
                    failures.append("%s, kresp-make on %s: status %d, %r" % (name, where, status, out))
                with open(os.path.join(folder, script), "rb") as f:
                    scripts.append(f.read())
            if scripts[0] != scripts[1]:
                failures.append("%s: the scripts made on a terminal and through a pipe differ" % name)
            first_line = scripts[0].split(b"\r\n", 1)[0].decode("cp932")
            if HEADER[language] not in first_line:
                failures.append("%s: the script's header is not in %s: %s" % (name, language, first_line))
    for failure in failures:
        print("FAIL " + failure)
    print("%d passed, %d failed" % (len(ROWS) - len({f.split(",")[0] for f in failures}), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
