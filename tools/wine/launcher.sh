#!/usr/bin/env bash
# Tarnwick under Wine, on an X display of its own, with an English locale:
#   - in a folder with a Japanese name, started from another such folder,
#     with KRESP_LANG=ja, it asks for an image there in Japanese and starts
#     both patchers, whose outputs appear beside the launcher with the right
#     bytes;
#   - cancelled on an English Windows, it says so in English and starts
#     nothing;
#   - with an author's Tarnwick.txt it runs the file's variants, on an
#     English Windows with the file's title and filter and on a Japanese one
#     (the ja_JP.UTF-8 locale) with the Japanese title;
#   - a malformed Tarnwick.txt is named in a box, and nothing is asked.
# Each test has a Wine server of its own, so that nothing one leaves open
# reaches the next.
# Screenshots go to build/windows/wine/ (tarnwick-dialog.png is docs/windows.md's
# docs/tarnwick-dialog.png). Needs tools/wine/package.sh's build. Ends with
# "N passed, N failed".
# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "$0")/common.sh"

need_packages wine wine64 locales xvfb xdotool imagemagick fonts-ipafont-gothic
need_windows_build
use_english_locale
work=$out/launcher
rm -rf "$work"
mkdir -p "$work"

start_display || {
  fail setup "no display (wine/xvfb.log)"
  finish
}

# The title of the dialog that the test at hand waits for.
japanese_title='パッチを当てるファイルを選んでください'
english_title='Choose the file to patch'
dialog_title=$japanese_title
app_folder='パッチ ツール'
image_folder='ロックマン ROM'
header='NES\x1a\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c'

# The launcher's folder with both programs and two small scripts, and an
# image in a folder of its own.
make_launcher_dirs() {
  local dir=$1
  mkdir -p "$dir/$app_folder" "$dir/$image_folder"
  cp "$kresp_exe" "$tarnwick_exe" "$dir/$app_folder/"
  printf '\\exor 10 2\n' >"$dir/$app_folder/velmo_MMC3.kresp"
  printf '\\comment mmc5\n\\write_i 11 3\n\\\\414243\n\\eod\n' >"$dir/$app_folder/velmo_MMC5.kresp"
  printf '%b' "${header}ABCDEFGH" >"$dir/$image_folder/game 1.nes"
}

# Starts Tarnwick from the image's folder, where its dialog opens, so that
# only the file's name is typed: keys for Japanese characters reach Wine
# garbled when they are typed fast. Any further arguments (NAME=VALUE) are
# set for it. The exit code lands in launcher.rc.
start_launcher() {
  local dir=$1
  shift
  (cd "$dir/$image_folder" &&
    timeout 300 env "$@" wine "$dir/$app_folder/Tarnwick.exe" </dev/null >"$dir/launcher.log" 2>&1
    echo $? >"$dir/launcher.rc") &
}

# The dialog's window, once it is there: Wine's first start of a program
# with windows can be slow on a busy machine. When no dialog comes, the
# screen is kept as launcher-NAME.png.
wait_for_dialog() {
  local dir=$1 window
  window=$(find_window "^$dialog_title\$" 240)
  [[ -z $window ]] && screenshot root "$out/launcher-$(basename "$dir").png"
  echo "$window"
}

launcher_ended() { [[ -s $1/launcher.rc ]]; }
launcher_status() { cat "$1/launcher.rc" 2>/dev/null; }
find_window() { timeout "$2" xdotool search --sync --name "$1" 2>/dev/null | head -n 1; }
window_gone() { ! xdotool search --name "$1" >/dev/null 2>&1; }
window_count() { xdotool search --name "$1" 2>/dev/null | wc -l; }
# Whether fewer than N patcher consoles are open, counted anew at each call.
fewer_consoles() { (($(window_count 'KRESP\.exe$') < $1)); }

# Saves a screenshot of WINDOW as FILE once Wine has finished painting it:
# when two shots in a row are the same.
screenshot() {
  local window=$1 file=$2 shot=$out/shot.ppm previous=$out/previous.ppm
  rm -f "$previous"
  for _ in {1..50}; do
    timeout 10 import -window "$window" "$shot" 2>/dev/null || return 1
    if [[ -f $previous ]] && cmp -s "$shot" "$previous"; then
      timeout 10 convert "$shot" "$file"
      return
    fi
    mv "$shot" "$previous"
    sleep 0.2
  done
  return 1
}

# Gives WINDOW the keyboard and sends KEYS, again while it is still there:
# a key sent before Wine has readied the window is lost.
press_until_gone() {
  local window=$1 pattern=$2
  shift 2
  for _ in 1 2 3 4 5; do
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
    ((attempt == 1)) && screenshot "$window" "$out/tarnwick-dialog-typed.png"
    timeout 10 xdotool key Return >/dev/null 2>&1
    wait_until 8 window_gone "^$dialog_title\$" && return 0
  done
  return 1
}

# Sets x, y, width and height to WINDOW's place on the screen.
window_geometry() {
  local key value
  while IFS='=' read -r key value; do
    case $key in
      X) x=$value ;;
      Y) y=$value ;;
      WIDTH) width=$value ;;
      HEIGHT) height=$value ;;
    esac
  done < <(xdotool getwindowgeometry --shell "$1" 2>/dev/null)
}

# Shows each patcher console in turn, then gives it the Enter key it waits
# for. The consoles lie on top of each other: a click in the middle of one
# raises whichever is in front.
close_consoles() {
  local count shot console x y width height
  for shot in 1 2; do
    count=$(window_count 'KRESP\.exe$')
    ((count == 0)) && return 1
    console=$(xdotool search --name 'KRESP\.exe$' 2>/dev/null | head -n 1)
    window_geometry "$console"
    local middle_x=$((x + width / 2)) middle_y=$((y + height / 2))
    timeout 10 xdotool mousemove "$middle_x" "$middle_y" click 1 >/dev/null 2>&1
    screenshot root "$out/shot-root.png" &&
      timeout 10 convert "$out/shot-root.png" -crop "${width}x${height}+${x}+${y}" +repage \
        "$out/tarnwick-console-$shot.png"
    local closed=""
    for _ in 1 2 3 4 5; do
      timeout 10 xdotool mousemove "$middle_x" "$middle_y" click 1 key Return >/dev/null 2>&1
      if wait_until 4 fewer_consoles "$count"; then
        closed=yes
        break
      fi
    done
    [[ -n $closed ]] || return 1
  done
}

test_launcher_patches() {
  local name=$1 dir=$work/patch problems="" window
  dialog_title=$japanese_title
  make_launcher_dirs "$dir"
  start_launcher "$dir" KRESP_LANG=ja
  window=$(wait_for_dialog "$dir")
  if [[ -z $window ]]; then
    fail "$name" "no dialog titled $dialog_title (wine/launcher-$(basename "$dir").png)"
    return
  fi
  screenshot "$window" "$out/tarnwick-dialog.png"
  choose_in_dialog "$window" "game 1.nes" || problems+=" the dialog took no path;"
  local app=$dir/$app_folder
  wait_until 60 test -e "$app/velmo_MMC3.nes" -a -e "$app/velmo_MMC5.nes" ||
    problems+=" the outputs did not appear;"
  wait_until 30 launcher_ended "$dir" || problems+=" the launcher did not end;"
  [[ $(launcher_status "$dir") == 0 ]] || problems+=" launcher exit code $(launcher_status "$dir");"
  close_consoles || problems+=" the patcher consoles did not close on Enter;"
  expect_bytes "$app/velmo_MMC3.nes" "${header}\xbe\xbdCDEFGH" || problems+=" velmo_MMC3.nes is wrong;"
  expect_bytes "$app/velmo_MMC5.nes" "${header}AABCEFGH" || problems+=" velmo_MMC5.nes is wrong;"
  expect_bytes "$dir/$image_folder/game 1.nes" "${header}ABCDEFGH" || problems+=" the image changed;"
  [[ $(listing "$dir/$image_folder") == "game 1.nes " ]] ||
    problems+=" the image's folder holds: $(listing "$dir/$image_folder");"
  [[ $(listing "$app") == "KRESP.exe Tarnwick.exe velmo_MMC3.kresp velmo_MMC3.nes velmo_MMC5.kresp velmo_MMC5.nes " ]] ||
    problems+=" the launcher's folder holds: $(listing "$app");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

test_launcher_cancel() {
  local name=$1 dir=$work/cancel problems="" window box
  dialog_title=$english_title
  make_launcher_dirs "$dir"
  start_launcher "$dir"
  window=$(wait_for_dialog "$dir")
  if [[ -z $window ]]; then
    fail "$name" "no dialog titled $dialog_title (wine/launcher-$(basename "$dir").png)"
    return
  fi
  press_until_gone "$window" "^$dialog_title\$" Escape || problems+=" the dialog stayed;"
  box=$(find_window '^Confirmation$' 30)
  if [[ -z $box ]]; then
    problems+=" no box with the caption Confirmation;"
  else
    screenshot "$box" "$out/tarnwick-cancelled.png"
    press_until_gone "$box" '^Confirmation$' Return || problems+=" the box stayed;"
  fi
  wait_until 30 launcher_ended "$dir" || problems+=" the launcher did not end;"
  [[ $(launcher_status "$dir") == 0 ]] || problems+=" launcher exit code $(launcher_status "$dir");"
  window_gone 'KRESP\.exe$' || problems+=" a patcher was started;"
  [[ $(listing "$dir/$app_folder") == "KRESP.exe Tarnwick.exe velmo_MMC3.kresp velmo_MMC5.kresp " ]] ||
    problems+=" the launcher's folder holds: $(listing "$dir/$app_folder");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# An author's Tarnwick.txt: a byte order mark, CR LF, a comment, two
# variants of their own names, a script name with a blank; in English with
# the author's title and filter, in Japanese with neither, so that the
# launcher's own Japanese title shows.
test_launcher_settings() {
  local name=$1 language=$2 dir=$work/settings-$2 problems="" window
  make_launcher_dirs "$dir"
  local app=$dir/$app_folder
  mv "$app/velmo_MMC3.kresp" "$app/kestrel-en.kresp"
  mv "$app/velmo_MMC5.kresp" "$app/kestrel hard.kresp"
  local lines='\xef\xbb\xbf# Kestrel translation\r\n'
  local environment=()
  if [[ $language == en ]]; then
    dialog_title='Kestrel: choose your image'
    lines+="title = $dialog_title\\r\\nfilter = Kestrel images|*.nes;*.bin\\r\\n"
  else
    dialog_title=$japanese_title
    environment=(LANG=ja_JP.UTF-8)
  fi
  lines+='patch = kestrel-en.kresp | Kestrel (English).nes\r\npatch=kestrel hard.kresp|kestrel-hard.nes\r\n'
  printf '%b' "$lines" >"$app/Tarnwick.txt"
  start_launcher "$dir" "${environment[@]}"
  window=$(wait_for_dialog "$dir")
  if [[ -z $window ]]; then
    fail "$name" "no dialog titled $dialog_title (wine/launcher-$(basename "$dir").png)"
    return
  fi
  screenshot "$window" "$out/tarnwick-settings-$language.png"
  choose_in_dialog "$window" "game 1.nes" || problems+=" the dialog took no path;"
  wait_until 60 test -e "$app/Kestrel (English).nes" -a -e "$app/kestrel-hard.nes" ||
    problems+=" the outputs did not appear;"
  wait_until 30 launcher_ended "$dir" || problems+=" the launcher did not end;"
  [[ $(launcher_status "$dir") == 0 ]] || problems+=" launcher exit code $(launcher_status "$dir");"
  close_consoles || problems+=" the patcher consoles did not close on Enter;"
  expect_bytes "$app/Kestrel (English).nes" "${header}\xbe\xbdCDEFGH" ||
    problems+=" Kestrel (English).nes is wrong;"
  expect_bytes "$app/kestrel-hard.nes" "${header}AABCEFGH" || problems+=" kestrel-hard.nes is wrong;"
  expect_bytes "$dir/$image_folder/game 1.nes" "${header}ABCDEFGH" || problems+=" the image changed;"
  [[ $(listing "$app") == "KRESP.exe Kestrel (English).nes Tarnwick.exe Tarnwick.txt kestrel hard.kresp kestrel-en.kresp kestrel-hard.nes " ]] ||
    problems+=" the launcher's folder holds: $(listing "$app");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# A malformed Tarnwick.txt: a box names the line, no dialog, exit code 1.
test_launcher_bad_settings() {
  local name=$1 dir=$work/bad-settings problems="" box
  local caption='^Error in the settings file$'
  make_launcher_dirs "$dir"
  printf 'patch=velmo_MMC3.kresp|velmo_MMC3.nes\r\nvelmo_MMC5.kresp velmo_MMC5.nes\r\n' \
    >"$dir/$app_folder/Tarnwick.txt"
  start_launcher "$dir"
  box=$(find_window "$caption" 240)
  if [[ -z $box ]]; then
    screenshot root "$out/launcher-bad-settings.png"
    fail "$name" "no box with the caption Error in the settings file (wine/launcher-bad-settings.png)"
    return
  fi
  screenshot "$box" "$out/tarnwick-bad-settings.png"
  press_until_gone "$box" "$caption" Return || problems+=" the box stayed;"
  wait_until 30 launcher_ended "$dir" || problems+=" the launcher did not end;"
  [[ $(launcher_status "$dir") == 1 ]] || problems+=" launcher exit code $(launcher_status "$dir");"
  window_gone "^$english_title\$" || problems+=" a dialog was shown;"
  window_gone 'KRESP\.exe$' || problems+=" a patcher was started;"
  [[ $(listing "$dir/$app_folder") == "KRESP.exe Tarnwick.exe Tarnwick.txt velmo_MMC3.kresp velmo_MMC5.kresp " ]] ||
    problems+=" the launcher's folder holds: $(listing "$dir/$app_folder");"
  if [[ -z $problems ]]; then pass "$name"; else fail "$name" "$problems"; fi
}

# The Japanese locale, made in the build folder beside the English one.
make_japanese_locale() {
  [[ -f $LOCPATH/ja_JP.UTF-8/LC_CTYPE ]] ||
    localedef -i ja_JP -f UTF-8 "$LOCPATH/ja_JP.UTF-8" >>"$out/localedef.log" 2>&1
  [[ -f $LOCPATH/ja_JP.UTF-8/LC_CTYPE ]]
}

# Runs the test FUNCTION, titled NAME, with a Wine server of its own.
run_test() {
  local name=$1 function=$2
  shift 2
  if start_wine; then
    "$function" "$name" "$@"
  else
    fail "$name" "no prefix (wine/wineboot.log)"
  fi
  stop_wine
}

run_test "launcher in a Japanese folder patches an image from another" test_launcher_patches
run_test "launcher cancelled on an English Windows says so in English" test_launcher_cancel
run_test "launcher with an author's Tarnwick.txt, English" test_launcher_settings en
if make_japanese_locale; then
  run_test "launcher with an author's Tarnwick.txt, Japanese Windows" test_launcher_settings ja
else
  fail "launcher with an author's Tarnwick.txt, Japanese Windows" "no ja_JP.UTF-8 locale (wine/localedef.log)"
fi
run_test "launcher with a malformed Tarnwick.txt names the line" test_launcher_bad_settings
stop_display
finish
