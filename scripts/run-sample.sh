#!/usr/bin/env bash
# Sets everything up, builds the reader and the writer, decodes the bundled
# sample document into a fresh out/sample and lists what came out. The password
# is read from a file (examples/sample.password, or the file named in
# TESMERA_SAMPLE_PASSWORD_FILE), never given on the command line, where every
# user of the machine could read it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target tesmera-readerc tesmera-writerc

rm -rf out/sample
mkdir -p out/sample
build/reader/tesmera-readerc -username=sample \
    "-passwordfile=${TESMERA_SAMPLE_PASSWORD_FILE:-examples/sample.password}" \
    -outdir=out/sample examples/sample.emdf
echo
echo "Decoded examples/sample.emdf into out/sample:"
ls -l out/sample
