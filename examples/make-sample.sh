#!/usr/bin/env bash
# Remakes examples/sample.emdf from examples/sample/ with the writer: run from
# anywhere after a build in build/, or name the program in WRITER. The password
# is read from examples/sample.password. The salt, filler and padding are
# random, so every run makes different bytes that open with the same credentials.
set -euo pipefail
cd "$(dirname "$0")/.."
"${WRITER:-build/writer/tesmera-writerc}" -out=examples/sample.emdf -force \
    -username=sample -passwordfile=examples/sample.password \
    "-string=Title=Tesmera sample document" \
    "-string=Prompt=This is the bundled sample. The user name is sample, the password tesmera." \
    examples/sample/welcome.txt examples/sample/release-notes.md examples/sample/figures.csv
