# shellcheck shell=bash
# Sourced by every Wine test stage: paths, results, waiting for conditions,
# the English locale, the Wine prefix and an X display. Everything a stage
# starts in the background is ended on exit, by its pid or by
# "wineserver -k" for the prefix. Logs, screenshots, the prefix, the locale
# and each test's folders go to build/windows/wine/.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit
root=$PWD
build=$root/build/windows
out=$build/wine
kresp_exe=$build/patcher/KRESP.exe
make_exe=$build/patcher/kresp-make.exe
tarnwick_exe=$build/launcher/Tarnwick.exe
mkdir -p "$out"

# shellcheck source=tools/results.sh
source "$root/tools/results.sh"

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

need_packages() {
  bash tools/install-missing.sh "$@" || {
    fail setup "packages could not be installed: $*"
    finish
  }
}

need_windows_build() {
  [[ -f $kresp_exe && -f $make_exe && -f $tarnwick_exe ]] || {
    fail setup "no Windows build: run tools/wine/package.sh first"
    finish
  }
}

# A locale whose ANSI code page (1252) lacks every Japanese character, made
# in the build folder, so that the system's locales stay as they are.
use_english_locale() {
  local locales=$out/locale
  if [[ ! -f $locales/en_US.UTF-8/LC_CTYPE ]]; then
    mkdir -p "$locales"
    localedef -i en_US -f UTF-8 "$locales/en_US.UTF-8" >"$out/localedef.log" 2>&1
    [[ -f $locales/en_US.UTF-8/LC_CTYPE ]] || {
      fail setup "locale en_US.UTF-8 could not be made (wine/localedef.log)"
      finish
    }
  fi
  # LANG alone decides; the shell itself keeps its own locale.
  unset "${!LC_@}"
  export LOCPATH=$locales LANG=en_US.UTF-8
}

export WINEPREFIX=$out/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Starts one Wine server for the prefix, kept running until stop_wine, and
# makes the prefix the first time.
server_pid=""
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -f -p </dev/null >/dev/null 2>&1 &
  server_pid=$!
  # wineboot starts a server of its own unless this one is listening; the
  # server makes its socket in its working directory.
  wait_until 30 test -S "/proc/$server_pid/cwd/socket" || return 1
  [[ -f $WINEPREFIX/.made ]] && return 0
  timeout 300 wineboot --init </dev/null >"$out/wineboot.log" 2>&1 || return 1
  # With no window manager on the display, Wine draws the title bars itself,
  # so that screenshots show the titles.
  timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
    </dev/null >>"$out/wineboot.log" 2>&1 || return 1
  # As an English Windows links its dialogs' font to a Japanese one for the
  # characters it lacks (the font comes with fonts-ipafont-gothic).
  timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'ipagp.ttf,IPAPGothic' /f </dev/null >>"$out/wineboot.log" 2>&1 ||
    return 1
  # Console windows draw with one font of their own, without such links.
  timeout 60 wine reg add 'HKCU\Console' /v FaceName /d IPAGothic /f \
    </dev/null >>"$out/wineboot.log" 2>&1 || return 1
  touch "$WINEPREFIX/.made"
}

server_gone() { ! kill -0 "$server_pid" 2>/dev/null; }
stop_wine() {
  if [[ -n $server_pid ]]; then
    timeout 30 wineserver -k >/dev/null 2>&1
    wait_until 30 server_gone || kill -KILL "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=""
  fi
}

# An X display of its own, for Wine's windows.
xvfb_pid=""
start_display() {
  local number_file=$out/display
  rm -f "$number_file"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$number_file" \
    </dev/null >"$out/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_until 30 test -s "$number_file" || return 1
  DISPLAY=:$(head -n 1 "$number_file")
  export DISPLAY
}

stop_display() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}

trap 'stop_wine; stop_display' EXIT
trap 'exit 130' INT TERM
unset DISPLAY

# The bytes of FILE equal printf's %b of EXPECTED.
expect_bytes() { cmp -s "$1" <(printf '%b' "$2"); }

# The names in DIR, hidden ones too, in byte order, each followed by a blank.
listing() { (cd "$1" && LC_ALL=C ls -A | tr '\n' ' '); }
