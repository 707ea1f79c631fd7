#!/usr/bin/env bash
# KRESP.exe under Wine with an English locale, whose ANSI code page (1252)
# has no Japanese character:
#   - every end-to-end case that a Windows host can run passes, against
#     KRESP.exe and kresp-make.exe (only CR LF line ends may differ); the
#     native runner comes from the release build;
#   - paths in Japanese, on the command line and in scripts, find their files,
#     and a path is printed to a pipe as code page 932, '?' for what it lacks;
#   - on a console (Wine's, on a pseudo-terminal) the texts arrive as
#     characters, not as Shift_JIS bytes, and the question and the final wait
#     read their answers from it.
# Needs tools/wine/package.sh's build. Ends with "N passed, N failed".
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"

need_packages wine wine64 locales bsdutils
need_windows_build
runner=$root/build/release/tests/e2e/e2e_runner
[[ -x $runner ]] || {
  fail setup "no end-to-end runner: build the release preset first"
  finish
}
use_english_locale
work=$out/e2e
rm -rf "$work"
mkdir -p "$work"

start_wine || {
  fail setup "wineboot failed (wine/wineboot.log)"
  finish
}

# --- The case files -----------------------------------------------------------

timeout 900 "$runner" --kresp "$kresp_exe" --kresp-make "$make_exe" --prefix wine --locale "$LANG" \
  --allow-crlf \
  --skip-tag posix \
  "$root/tests/e2e/cases" </dev/null >"$out/e2e.log" 2>&1
status=$?
grep -A 12 '^FAIL' "$out/e2e.log" | head -n 60
if ((status == 0)); then
  pass "end-to-end cases under Wine ($(tail -n 1 "$out/e2e.log"))"
else
  fail "end-to-end cases under Wine" "$(tail -n 1 "$out/e2e.log") (wine/e2e.log)"
fi

# --- Outputs that name an input ------------------------------------------------
aliases=$root/build/release/tests/e2e/output_aliases
timeout 900 "$aliases" --kresp "$kresp_exe" --kresp-make "$make_exe" --prefix wine --windows </dev/null \
  >"$out/aliases.log" 2>&1
status=$?
grep -A 2 '^FAIL' "$out/aliases.log" | head -n 30
if ((status == 0)); then
  pass "outputs that name an input, under Wine ($(tail -n 1 "$out/aliases.log"))"
else
  fail "outputs that name an input, under Wine" "$(tail -n 1 "$out/aliases.log") (wine/aliases.log)"
fi

# --- Names beyond the ANSI code page -------------------------------------------

# UTF-8 text as the patcher prints it to a pipe: Shift_JIS with CR LF.
shift_jis() { iconv -f UTF-8 -t CP932 | sed 's/$/\r/'; }

banner='■□■□■□■□■□■□
□独自形式パッチソフト■
■□■□■□■□■□■□'
header='NES\x1a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c'

# In the folder DIR: a target, a script and the files it names, all with
# Japanese names. ソ and 表 end in the byte of the backslash (0x5C) in
# Shift_JIS, which must not part their names.
make_japanese_folder() {
  local dir=$1/ロックマン
  mkdir -p "$dir"
  printf '%b' "${header}ABCDEFGH" >"$dir/ゲーム.nes"
  printf '\\comment 表示テスト\n\\include ロックマン\\追加.kresp\n\\ips_o ロックマン\\ソフト.ips\n' |
    iconv -f UTF-8 -t CP932 >"$dir/パッチ.kresp"
  printf '\\write_o ロックマン\\表紙.bin 10 -1\n' | iconv -f UTF-8 -t CP932 >"$dir/追加.kresp"
  printf 'xy' >"$dir/表紙.bin"
  printf 'PATCH\x00\x00\x12\x00\x02zzEOF' >"$dir/ソフト.ips"
}
patched="${header}xyzzEFGH"

# Runs KRESP.exe in DIR with ARGS, standard output to DIR/stdout, in
# Japanese whatever the display language.
run_kresp() {
  local dir=$1
  shift
  (cd "$dir" && KRESP_LANG=ja timeout 60 wine "$kresp_exe" "$@" </dev/null >stdout 2>stderr)
}

test_japanese_names() {
  local name="Japanese names on the command line and in scripts" dir=$work/names problems=""
  make_japanese_folder "$dir"
  run_kresp "$dir" ロックマン/ゲーム.nes ロックマン/パッチ.kresp ロックマン/出力.nes
  printf '%s\nコメント：表示テスト\nパッチ処理が終了\nロックマン/出力.nes\nが出力されました。\nEnterキーを押してください。\n' \
    "$banner" | shift_jis >"$dir/expected"
  cmp -s "$dir/stdout" "$dir/expected" || problems+=" standard output differs (wine/e2e/names);"
  expect_bytes "$dir/ロックマン/出力.nes" "$patched" || problems+=" 出力.nes is wrong;"
  expect_bytes "$dir/ロックマン/ゲーム.nes" "${header}ABCDEFGH" || problems+=" the target changed;"
  [[ $(listing "$dir/ロックマン") == "ゲーム.nes ソフト.ips パッチ.kresp 出力.nes 表紙.bin 追加.kresp " ]] ||
    problems+=" the folder holds: $(listing "$dir/ロックマン");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_path_beyond_code_page() {
  local name="a path that code page 932 lacks is written, and printed with '?'"
  local dir=$work/beyond problems=""
  make_japanese_folder "$dir"
  mkdir -p "$dir/Café 한"
  run_kresp "$dir" ロックマン/ゲーム.nes ロックマン/パッチ.kresp 'Café 한/출력.nes'
  printf '%s\nコメント：表示テスト\nパッチ処理が終了\nCaf? ?/??.nes\nが出力されました。\nEnterキーを押してください。\n' \
    "$banner" | shift_jis >"$dir/expected"
  cmp -s "$dir/stdout" "$dir/expected" || problems+=" standard output differs (wine/e2e/beyond);"
  expect_bytes "$dir/Café 한/출력.nes" "$patched" || problems+=" 출력.nes is wrong;"
  [[ $(listing "$dir/Café 한") == "출력.nes " ]] || problems+=" the folder holds: $(listing "$dir/Café 한");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# 0x85 0x40 is no character of code page 932; a lax conversion makes it
# U+30FB, whose file is there and must not be opened.
test_unconvertible_script_name() {
  local name="a script's name that is no code page 932 text opens nothing"
  local dir=$work/unconvertible problems=""
  mkdir -p "$dir"
  printf '%b' "${header}ABCDEFGH" >"$dir/target.nes"
  printf '\\ips_o \x85\x40.ips\n' >"$dir/script.kresp"
  printf 'PATCH\x00\x00\x12\x00\x02zzEOF' >"$dir/・.ips"
  run_kresp "$dir" target.nes script.kresp out.nes
  printf '%s\n@NAME@\nips_o @NAME@\nエラーが発生\nファイルが開けません\nEnterキーを押してください。\n' \
    "$banner" | shift_jis | sed 's/@NAME@/\x85\x40.ips/' >"$dir/expected"
  cmp -s "$dir/stdout" "$dir/expected" || problems+=" standard output differs (wine/e2e/unconvertible);"
  [[ $(listing "$dir") == "expected script.kresp stderr stdout target.nes ・.ips " ]] ||
    problems+=" the folder holds: $(listing "$dir");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# NUL takes the bytes as /dev/null does on Linux: written, and nothing made.
test_nul_output() {
  local name="NUL as OUTPUT is written into, and no file is made" dir=$work/nul problems=""
  mkdir -p "$dir"
  printf '%b' "${header}ABCDEFGH" >"$dir/target.nes"
  printf '\\exor 10 1\n' >"$dir/script.kresp"
  run_kresp "$dir" target.nes script.kresp NUL || problems+=" exit status $?;"
  printf '%s\nパッチ処理が終了\nNUL\nが出力されました。\nEnterキーを押してください。\n' \
    "$banner" | shift_jis >"$dir/expected"
  cmp -s "$dir/stdout" "$dir/expected" || problems+=" standard output differs (wine/e2e/nul);"
  [[ $(listing "$dir") == "expected script.kresp stderr stdout target.nes " ]] ||
    problems+=" the folder holds: $(listing "$dir");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_japanese_names
test_path_beyond_code_page
test_unconvertible_script_name
test_nul_output
# shellcheck source=e2e-sizes.sh
source "$(dirname "$0")/e2e-sizes.sh"
test_file_beyond_4_gib
# shellcheck source=e2e-moved.sh
source "$(dirname "$0")/e2e-moved.sh"
test_folder_renamed_mid_write

# --- A console ----------------------------------------------------------------

# What the terminal shows of Wine's console: its output without the escape
# sequences that place the cursor, and without CRs. A step right over a blank
# stands for the blanks it skips.
screen_text() {
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g' "$1" 2>/dev/null | tr -d '\r'
}

# The screen shows the given lines in this order, each whole on a line.
shows_lines() {
  local file=$1
  shift
  screen_text "$file" | wanted=$(printf '%s\n' "$@") awk '
    BEGIN { count = split(ENVIRON["wanted"], line, "\n"); next_line = 1 }
    next_line <= count && $0 == line[next_line] { next_line++ }
    END { exit next_line <= count }'
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# KRESP.exe on a pseudo-terminal, in a Unicode terminal: Wine gives it a
# console there, which shows what the program writes to it in UTF-8. Each
# answer is typed once the program shows that it waits for it. Arguments:
# KRESP_LANG's value ("" for none: the English display language decides),
# the question's line, the final wait's line, then the screen's lines.
test_console() {
  local language=$1 question=$2 final=$3
  shift 3
  local name="on a console (KRESP_LANG=$language): readable texts, paths as given, answers read"
  local dir=$work/console-${language:-unset} problems=""
  local lines=("$@")
  make_japanese_folder "$dir"
  printf '\\hash_pre 123456\n\\include ロックマン\\パッチ.kresp\n' |
    iconv -f UTF-8 -t CP932 >"$dir/ロックマン/確認.kresp"
  mkdir -p "$dir/Café 한"
  mkfifo "$dir/keys"
  local command
  command=$(printf '%q ' env KRESP_LANG="$language" wine "$kresp_exe" ロックマン/ゲーム.nes \
    ロックマン/確認.kresp 'Café 한/출력.nes')
  (cd "$dir" && exec timeout 120 script -qfec "$command" screen.log <keys >/dev/null 2>&1) &
  local pid=$!
  local keys
  exec {keys}>"$dir/keys"
  if wait_until 60 shows_lines "$dir/screen.log" "$question"; then
    printf 'y\r' >&"$keys"
  else
    problems+=" no question;"
  fi
  if wait_until 60 shows_lines "$dir/screen.log" "$final"; then
    printf '\r' >&"$keys"
  else
    problems+=" no final wait;"
  fi
  wait_until 60 process_gone "$pid" || problems+=" KRESP.exe did not end;"
  exec {keys}>&-
  wait "$pid"
  shows_lines "$dir/screen.log" "${lines[@]}" ||
    problems+=" the screen differs (wine/e2e/${dir##*/}/screen.log);"
  expect_bytes "$dir/Café 한/출력.nes" "$patched" || problems+=" 출력.nes is wrong;"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_console ja '続けますか？(Y/N)' 'Enterキーを押してください。' '■□■□■□■□■□■□' '□独自形式パッチソフト■' '■□■□■□■□■□■□' \
  '意図されるハッシュもどき：' 123456 'パッチ対象のハッシュもどき：' \
  '対象ファイルがパッチ製作者の意図と異なるようです。' '続けますか？(Y/N)' 'コメント：表示テスト' \
  'パッチ処理が終了' 'Café 한/출력.nes' 'が出力されました。' 'Enterキーを押してください。'
test_console "" 'Continue? (Y/N)' 'Press Enter.' 'KRESP script-driven patcher' 'Check value the script expects:' 123456 \
  'Check value of the file:' "The target file seems to differ from the one the patch's author meant." \
  'Continue? (Y/N)' 'Comment: 表示テスト' 'Patching finished' 'Café 한/출력.nes' 'has been written.' \
  'Press Enter.'

stop_wine
finish
