#!/usr/bin/env bash
# Checks manual pages: mandoc finds nothing to warn about, man (groff)
# formats each without a warning, and each has the sections a user looks
# for. With --programs DIR, every option that DIR/NAME --help names is in the
# page NAME.1 as well. Usage: check-man-pages.sh [--programs DIR] PAGE...
set -uo pipefail
failed=0
programs=""
if [[ ${1-} == --programs ]]; then
  programs=$2
  shift 2
fi
for page in "$@"; do
  name=$(basename "$page")
  problems=""
  lint=$(mandoc -T lint -W warning "$page" 2>&1) || problems+=" mandoc: $lint;"
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || problems+=" man -l failed;"
  [[ -z $warnings ]] || problems+=" man: $warnings;"
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES "SEE ALSO"; do
    grep -qx "$section" <<<"$text" || problems+=" no section $section;"
  done
  if [[ -n $programs ]]; then
    ascii=$(MANWIDTH=80 LC_ALL=C man -l "$page" 2>/dev/null)
    help=$(KRESP_LANG=en "$programs/${name%.1}" --help </dev/null)
    options=$(grep -oE -- '(^|[ [(|])--?[a-z][a-z-]*' <<<"$help" | grep -oE -- '--?[a-z-]+' | sort -u)
    [[ -n $options ]] || problems+=" ${name%.1} --help names no option;"
    for option in $options; do
      grep -qF -- "$option" <<<"$ascii" || problems+=" $option of --help is not in the page;"
    done
  fi
  if [[ -z $problems ]]; then echo "ok   $name"; else
    echo "FAIL $name:$problems"
    failed=$((failed + 1))
  fi
done
echo "$# checked, $failed failed"
((failed == 0))
