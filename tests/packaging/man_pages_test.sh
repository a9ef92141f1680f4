#!/usr/bin/env bash
# The manual pages format without a warning from man and groff, checked the way
# lintian checks them in a package (a warning there is lintian's groff-message).
#
#   man_pages_test.sh <page>...
set -uo pipefail
failures=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    if [[ -n $warnings ]]; then
        printf 'FAIL: %s\n%s\n' "$page" "$warnings"
        failures=$((failures + 1))
    fi
done
echo "$# pages, $failures with warnings"
[[ $# -gt 0 && $failures -eq 0 ]]
