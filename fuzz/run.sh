#!/bin/sh
# Runs one libFuzzer harness for a while on its corpus, then prints its speed.
#   fuzz/run.sh <target> <seconds> [jobs]
# target: decode, plain_decode, plain_extraction, document_info,
# document_strings, header_section, engine_differential (ISA-L against zlib) or
# inflate_feed (the native and zlib engines against the stepwise zlib inflate). With jobs above 1, that many fuzzer
# processes run side by side for the whole time, sharing the corpus.
# The harnesses are built with clang, ASan and UBSan into $TESMERA_FUZZ_BUILD
# (default build-fuzz under the project). The fuzzer starts from the checked-in
# corpus in tests/fuzz/corpus (made by fuzz_corpus_maker when missing) and
# keeps the inputs it finds in <build>/corpus/<target>, so the checked-in one
# only changes by hand; crash reproducers go to $TESMERA_FUZZ_ARTIFACTS
# (default <build>/artifacts/<target>). Inputs are at most 8 KiB, except for
# inflate_feed: 256 KiB, so that streams slide the native engine's 32 KiB
# window and turn its output buffer (its corpus has seeds that do).
set -eu

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 <target> <seconds> [jobs]" >&2
    exit 2
fi
target=$1
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESMERA_FUZZ_BUILD:-$root/build-fuzz}
artifacts=${TESMERA_FUZZ_ARTIFACTS:-$build/artifacts/$target}

max_len=8192
case $target in
    decode|plain_decode|document_info|document_strings|header_section) corpus_name=$target ;;
    plain_extraction) corpus_name=plain_decode ;;
    engine_differential) corpus_name=decode ;;
    inflate_feed) corpus_name=inflate_feed; max_len=262144 ;;
    *) echo "$0: unknown target '$target'" >&2; exit 2 ;;
esac
corpus=$root/tests/fuzz/corpus/$corpus_name

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESMERA_FUZZ=ON -DTESMERA_SANITIZE=ON -DTESMERA_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
fi
cmake --build "$build" --target "${target}_fuzzer" -j8 >/dev/null

if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    cmake --build "$build" --target fuzz_corpus_maker -j8 >/dev/null
    "$build/tests/fuzz/fuzz_corpus_maker" "$root/tests/fuzz/corpus"
fi

work_corpus=$build/corpus/$target
mkdir -p "$artifacts" "$work_corpus"
log=$build/fuzz-$target.log
rm -f "$log" "$build"/fuzz-"$target"-job*.log
status=0
if [ "$jobs" -le 1 ]; then
    "$build/fuzz/${target}_fuzzer" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
        "$work_corpus" "$corpus" >"$log" 2>&1 || status=$?
else
    pids=
    job=1
    while [ "$job" -le "$jobs" ]; do
        "$build/fuzz/${target}_fuzzer" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
            -seed="$job" "$work_corpus" "$corpus" >"$build/fuzz-$target-job$job.log" 2>&1 &
        pids="$pids $!"
        job=$((job + 1))
    done
    for pid in $pids; do
        wait "$pid" || status=$?
    done
    cat "$build"/fuzz-"$target"-job*.log >"$log"
fi

# stat::number_of_executed_units and stat::average_exec_per_sec, one per process.
awk -v target="$target" -v seconds="$seconds" '
    /stat::number_of_executed_units:/ { runs += $2; n++ }
    /stat::average_exec_per_sec:/ { rate += $2 }
    END {
        printf "%s: %d process(es) x %s s, %d executions in total, %d exec/s in total\n",
               target, n, seconds, runs, rate
    }' "$log"
if [ "$status" -ne 0 ]; then
    echo "$target: the fuzzer stopped with status $status; see $log and $artifacts" >&2
    grep -E "ERROR|rule broken|SUMMARY" "$log" >&2 || true
fi
exit "$status"
