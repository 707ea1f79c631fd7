#!/usr/bin/env bash
# Checks manual pages: mandoc finds nothing to warn about, man (groff)
# formats each without a warning, and each has the sections a user looks
# for. Usage: check-man-pages.sh PAGE...
set -uo pipefail
failed=0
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
  if [[ -z $problems ]]; then echo "ok   $name"; else
    echo "FAIL $name:$problems"
    failed=$((failed + 1))
  fi
done
echo "$# checked, $failed failed"
((failed == 0))
