#!/usr/bin/env bash
# One version number everywhere: the CMake project's version must be the one the
# programs print, the Debian changelog's, the AppStream metainfo's latest
# release, the newest NEWS.md entry and the one the manual pages name.
#
#   version_test.sh <version> <source folder> <tesmera-readerc> <tesmera-writerc>
set -uo pipefail
version=$1 source=$2 reader=$3 writer=$4
failures=0

expect() { # what, found
    if [[ $2 != "$version" ]]; then
        printf 'FAIL: %s gives version "%s", the project is %s\n' "$1" "$2" "$version"
        failures=$((failures + 1))
    fi
}

expect 'tesmera-readerc -version' "$("$reader" -version | sed -n '1s/^tesmera-readerc \([^ ]*\) .*/\1/p')"
expect 'tesmera-writerc -version' "$("$writer" -version | sed -n '1s/^Tesmera Writer \([^ ]*\)$/\1/p')"
expect debian/changelog "$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$source/debian/changelog")"
expect 'the metainfo release' "$(grep -o '<release version="[^"]*"' -m1 \
    "$source/gui/example.tesmera.reader.metainfo.xml" | sed 's/.*"\(.*\)"/\1/')"
expect NEWS.md "$(grep -m1 '^## ' "$source/NEWS.md" | sed 's/^## \([^ ]*\).*/\1/')"
for page in "$source"/man/*.1; do
    expect "${page#"$source"/}" "$(sed -n 's/^\.TH .* "Tesmera [A-Za-z]* \([^"]*\)".*/\1/p' "$page")"
done

[[ $failures -eq 0 ]] && echo "version $version everywhere"
[[ $failures -eq 0 ]]
