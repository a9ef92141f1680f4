#!/usr/bin/env bash
# Every word of the front end's own has a German and a French translation: lupdate
# runs over the sources into copies of the .ts files, and nothing may be left
# unfinished there (a word added without its translations fails this).
#
#   translations_complete.sh <lupdate> <source folder> <build folder>
set -uo pipefail
lupdate=$1 source=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for language in de fr; do
    copy="$work/tesmera-reader_$language.ts"
    cp "$source/gui/translations/tesmera-reader_$language.ts" "$copy"
    "$lupdate" -silent -I "$source" -I "$build" -locations none -no-obsolete \
        "$source"/gui/*.cpp "$source"/gui/*.h -ts "$copy" || exit 1
    left=$(grep -c 'type="unfinished"' "$copy")
    if [[ $left -ne 0 ]]; then
        printf 'FAIL: %s: %s texts without a translation:\n' "$language" "$left"
        grep -B1 'type="unfinished"' "$copy" | grep '<source>'
        failures=$((failures + 1))
    fi
done
[[ $failures -eq 0 ]] && echo "German and French complete"
[[ $failures -eq 0 ]]
