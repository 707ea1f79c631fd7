#!/usr/bin/env bash
# Builds the Windows executables (preset "windows") and proves them under Wine:
#   - the programs link no DLL beyond Windows' own, and the release zip holds
#     them;
#   - every end-to-end case that a Windows host can run passes against
#     KRESP.exe and kresp-make.exe (only CR LF line ends may differ);
#   - Tarnwick, on a display of its own, starts both patchers on a chosen
#     image whose path has a blank, and shows "確認" when the dialog is
#     cancelled.
# Each Wine test has a prefix and an X display of its own and runs alone.
# Needs no display and no standard input; installs what is missing (as root).
# Screenshots and logs go to build/windows/wine/. Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit
root=$PWD
build=$root/build/windows
out=$build/wine
jobs=$(nproc)

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }

# Everything this script starts in the background, ended by pid or by
# "wineserver -k" for its own prefix.
xvfb_pid=""
server_pid=""
work=""
stop_wine() {
  if [[ -n $server_pid ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    timeout 30 bash -c "while kill -0 $server_pid 2>/dev/null; do sleep 0.2; done" ||
      kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}
stop_display() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
cleanup() {
  stop_wine
  stop_display
  [[ -n $work ]] && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

finish() {
  echo "$passed passed, $failed failed"
  ((failed == 0))
  exit
}

# Runs a command until it succeeds or SECONDS have passed.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.2
  done
}

# --- Tools, locale and build ------------------------------------------------

bash tools/install-missing.sh cmake make g++ libgtest-dev g++-mingw-w64-x86-64-posix wine wine64 \
  xvfb xdotool imagemagick fonts-ipafont-gothic locales || {
  fail setup "packages could not be installed"
  finish
}
if ! locale -a | grep -qix 'ja_JP\.utf-\?8'; then
  sed -i 's/^# *\(ja_JP\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  if ! locale-gen >/dev/null; then
    fail setup "locale ja_JP.UTF-8 could not be generated"
    finish
  fi
fi

mkdir -p "$build"
if timeout 600 cmake --preset windows >"$build/configure.log" 2>&1 &&
  timeout 900 cmake --build --preset windows -j"$jobs" >"$build/build.log" 2>&1 &&
  timeout 300 cmake --build --preset windows --target package >"$build/package.log" 2>&1; then
  pass "windows build and package"
else
  tail -n 30 "$build"/configure.log "$build"/build.log "$build"/package.log 2>/dev/null
  fail "windows build and package" "see the logs in build/windows"
  finish
fi
kresp_exe=$build/patcher/KRESP.exe
make_exe=$build/patcher/kresp-make.exe
tarnwick_exe=$build/launcher/Tarnwick.exe

# --- Linking ------------------------------------------------------------------

check_linking() {
  local problems="" dll headers
  for exe in "$kresp_exe" "$make_exe" "$tarnwick_exe"; do
    headers=$(x86_64-w64-mingw32-objdump -p "$exe")
    while read -r dll; do
      case ${dll,,} in
        kernel32.dll | msvcrt.dll | user32.dll | shell32.dll | comdlg32.dll) ;;
        *) problems+=" $(basename "$exe") needs $dll;" ;;
      esac
    done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
    case $(basename "$exe"):$(grep '^Subsystem' <<<"$headers") in
      KRESP.exe:*"(Windows CUI)" | kresp-make.exe:*"(Windows CUI)" | Tarnwick.exe:*"(Windows GUI)") ;;
      *) problems+=" $(basename "$exe") has the wrong subsystem;" ;;
    esac
  done
  local listing
  listing=$(cd "$build" && cmake -E tar tf KRESP-win64.zip | LC_ALL=C sort | tr '\n' ' ')
  [[ $listing == "KRESP.exe README.md Tarnwick.exe kresp-make.exe " ]] ||
    problems+=" the zip holds: $listing;"
  if [[ -z $problems ]]; then pass "system DLLs only, subsystems, zip contents"; else
    fail "system DLLs only, subsystems, zip contents" "$problems"
  fi
}
check_linking

# --- Wine ---------------------------------------------------------------------

rm -rf "$out"
mkdir -p "$out"
# The end-to-end runner is a native program.
runner_built=0
timeout 600 cmake --preset release >"$out/runner-build.log" 2>&1 &&
  timeout 600 cmake --build --preset release -j"$jobs" --target e2e_runner \
    >>"$out/runner-build.log" 2>&1 && runner_built=1

work=$(mktemp -d "${TMPDIR:-/tmp}/kresp-wine.XXXXXX")
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

# A prefix of its own for the test NAME, initialised once, with one server
# kept running until stop_wine.
start_wine() {
  export WINEPREFIX=$work/$1/prefix
  mkdir -p "$WINEPREFIX"
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  server_pid=$!
  # wineboot starts a server of its own unless this one is listening; the
  # server makes its socket in its working directory.
  wait_until 10 test -S "/proc/$server_pid/cwd/socket"
  timeout 300 wineboot --init </dev/null >"$out/$1-wineboot.log" 2>&1 || return 1
  # With no window manager on the display, Wine draws the title bars itself,
  # so that screenshots show the titles.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
    </dev/null >>"$out/$1-wineboot.log" 2>&1
}

# An X display of its own for the test NAME.
start_display() {
  local number_file=$work/$1/display
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$number_file" \
    </dev/null >"$out/$1-xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 test -s "$number_file" || return 1
  DISPLAY=:$(head -n 1 "$number_file")
  export DISPLAY
}

# --- End-to-end cases ---------------------------------------------------------

run_e2e() {
  local name=e2e
  mkdir -p "$work/$name"
  if ! ((runner_built)); then
    fail "end-to-end cases under Wine" "the runner did not build (wine/runner-build.log)"
    return
  fi
  if ! start_wine "$name"; then
    fail "end-to-end cases under Wine" "wineboot failed (wine/$name-wineboot.log)"
    stop_wine
    return
  fi
  timeout 900 "$root/build/release/tests/e2e/e2e_runner" --kresp "$kresp_exe" \
    --kresp-make "$make_exe" --prefix wine --allow-crlf --skip-tag posix "$root/tests/e2e/cases" \
    </dev/null >"$out/e2e.log" 2>&1
  local status=$?
  stop_wine
  grep -A 12 '^FAIL' "$out/e2e.log" | head -n 60
  if ((status == 0)); then
    pass "end-to-end cases under Wine ($(tail -n 1 "$out/e2e.log"))"
  else
    fail "end-to-end cases under Wine" "$(tail -n 1 "$out/e2e.log") (wine/e2e.log)"
  fi
}
run_e2e

# --- Launcher -----------------------------------------------------------------

dialog_title='パッチを当てるファイルを選んでください'

# A launcher directory with both programs and two small scripts, an image in
# a folder whose name has a blank, and a third folder to start from.
make_launcher_dirs() {
  local dir=$1
  mkdir -p "$dir/app" "$dir/my roms" "$dir/elsewhere"
  cp "$kresp_exe" "$tarnwick_exe" "$dir/app/"
  printf '\\exor 10 2\n' >"$dir/app/velmo_MMC3.kresp"
  printf '\\comment mmc5\n\\write_i 11 3\n\\\\414243\n\\eod\n' >"$dir/app/velmo_MMC5.kresp"
  printf 'NES\x1a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0cABCDEFGH' \
    >"$dir/my roms/game one.nes"
}

# Starts Tarnwick from the folder "elsewhere"; its exit code lands in
# launcher.rc.
start_launcher() {
  local dir=$1
  (cd "$dir/elsewhere" &&
    timeout 300 wine "$dir/app/Tarnwick.exe" </dev/null >"$dir/launcher.log" 2>&1
    echo $? >"$dir/launcher.rc") &
}

find_window() { timeout "$2" xdotool search --sync --name "$1" 2>/dev/null | head -n 1; }
window_gone() { ! xdotool search --name "$1" >/dev/null 2>&1; }
window_count() { xdotool search --name "$1" 2>/dev/null | wc -l; }

# Gives WINDOW the keyboard and sends KEYS, again while it is still there:
# a key sent before Wine has readied the window is lost.
press_until_gone() {
  local window=$1 pattern=$2
  shift 2
  for attempt in 1 2 3 4 5; do
    timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1
    timeout 10 xdotool key "$@" >/dev/null 2>&1
    wait_until 4 window_gone "$pattern" && return 0
  done
  return 1
}

# Chooses the image in the dialog: Alt+N goes to the file name box, whose
# text the typing replaces.
choose_in_dialog() {
  local window=$1 path=$2
  for attempt in 1 2 3; do
    timeout 10 xdotool windowfocus --sync "$window" >/dev/null 2>&1
    timeout 10 xdotool key alt+n >/dev/null 2>&1
    timeout 30 xdotool type --delay 15 "$path" >/dev/null 2>&1
    ((attempt == 1)) && timeout 10 import -window "$window" "$out/tarnwick-dialog-typed.png"
    timeout 10 xdotool key Return >/dev/null 2>&1
    wait_until 8 window_gone "^$dialog_title\$" && return 0
  done
  return 1
}

# Shows each patcher console in turn, then gives it the Enter key it waits for.
# The consoles lie on top of each other: a click in the middle of one raises
# whichever is in front.
close_consoles() {
  local count shot=1 WIDTH HEIGHT X Y
  while ((shot <= 2)); do
    count=$(window_count 'KRESP\.exe$')
    ((count == 0)) && return 1
    eval "$(xdotool search --name 'KRESP\.exe$' 2>/dev/null | head -n 1 |
      xargs -r xdotool getwindowgeometry --shell 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT / 2))
    timeout 10 xdotool mousemove "$x" "$y" click 1 >/dev/null 2>&1
    sleep 0.5
    timeout 10 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
      "$out/tarnwick-console-$shot.png"
    local closed=""
    for attempt in 1 2 3 4 5; do
      timeout 10 xdotool mousemove "$x" "$y" click 1 key Return >/dev/null 2>&1
      if wait_until 4 test "$(window_count 'KRESP\.exe$')" -lt "$count"; then
        closed=yes
        break
      fi
    done
    [[ -n $closed ]] || return 1
    shot=$((shot + 1))
  done
}

expect_bytes() {
  local file=$1 expected=$2
  cmp -s "$file" <(printf '%b' "$expected")
}

test_launcher_patches() {
  local name="launcher starts both patchers" dir=$work/launch
  make_launcher_dirs "$dir"
  if ! start_display launch || ! start_wine launch; then
    fail "$name" "no display or prefix (wine/launch-*.log)"
    stop_wine
    stop_display
    return
  fi
  start_launcher "$dir"
  local problems="" window
  window=$(find_window "^$dialog_title\$" 60)
  if [[ -z $window ]]; then
    problems+=" no dialog titled $dialog_title;"
  else
    sleep 1
    timeout 10 import -window "$window" "$out/tarnwick-dialog.png"
    local image="Z:${dir//\//\\}\\my roms\\game one.nes"
    choose_in_dialog "$window" "$image" || problems+=" the dialog took no path;"
    wait_until 60 test -e "$dir/app/velmo_MMC3.nes" -a -e "$dir/app/velmo_MMC5.nes" ||
      problems+=" the outputs did not appear;"
    wait_until 30 test -s "$dir/launcher.rc" || problems+=" the launcher did not end;"
    [[ $(cat "$dir/launcher.rc" 2>/dev/null) == 0 ]] ||
      problems+=" launcher exit code $(cat "$dir/launcher.rc" 2>/dev/null);"
    close_consoles || problems+=" the patcher consoles did not close on Enter;"
    local header='NES\x1a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c'
    expect_bytes "$dir/app/velmo_MMC3.nes" "${header}\xbe\xbdCDEFGH" ||
      problems+=" velmo_MMC3.nes is wrong;"
    expect_bytes "$dir/app/velmo_MMC5.nes" "${header}AABCEFGH" ||
      problems+=" velmo_MMC5.nes is wrong;"
    expect_bytes "$dir/my roms/game one.nes" "${header}ABCDEFGH" ||
      problems+=" the image was changed;"
    local files
    files=$(cd "$dir/app" && ls -A | tr '\n' ' ')
    [[ $files == "KRESP.exe Tarnwick.exe velmo_MMC3.kresp velmo_MMC3.nes velmo_MMC5.kresp velmo_MMC5.nes " ]] ||
      problems+=" the launcher directory holds: $files;"
  fi
  stop_wine
  stop_display
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_launcher_cancel() {
  local name="launcher cancelled shows 確認" dir=$work/cancel
  make_launcher_dirs "$dir"
  if ! start_display cancel || ! start_wine cancel; then
    fail "$name" "no display or prefix (wine/cancel-*.log)"
    stop_wine
    stop_display
    return
  fi
  start_launcher "$dir"
  local problems="" window box
  window=$(find_window "^$dialog_title\$" 60)
  if [[ -z $window ]]; then
    problems+=" no dialog titled $dialog_title;"
  else
    sleep 1
    press_until_gone "$window" "^$dialog_title\$" Escape || problems+=" the dialog stayed;"
    box=$(find_window '^確認$' 30)
    if [[ -z $box ]]; then
      problems+=" no box with the caption 確認;"
    else
      sleep 1
      timeout 10 import -window "$box" "$out/tarnwick-cancelled.png"
      press_until_gone "$box" '^確認$' Return || problems+=" the box stayed;"
    fi
    wait_until 30 test -s "$dir/launcher.rc" || problems+=" the launcher did not end;"
    [[ $(cat "$dir/launcher.rc" 2>/dev/null) == 0 ]] ||
      problems+=" launcher exit code $(cat "$dir/launcher.rc" 2>/dev/null);"
    window_gone 'KRESP\.exe$' || problems+=" a patcher was started;"
    local files
    files=$(cd "$dir/app" && ls -A | tr '\n' ' ')
    [[ $files == "KRESP.exe Tarnwick.exe velmo_MMC3.kresp velmo_MMC5.kresp " ]] ||
      problems+=" the launcher directory holds: $files;"
  fi
  stop_wine
  stop_display
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_launcher_patches
test_launcher_cancel
finish
