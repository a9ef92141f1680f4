#!/usr/bin/env bash
# The writer's deflate on every core, beside pigz -6 compressing the same
# files in the same run (pigz is a benchmark-only tool, installed by
# "scripts/setup.sh --bench"). Run by hand only; never by ctest. Needs a
# Release build.
#
#   bench/writer_parallel.sh [--build DIR] [--size MiB] [--files N] [--repeat R]
#
# Input: N PDF-like files (text objects and content streams with some
# incompressible image data) of size/N MiB each. Rows, each the best of R runs:
#   pigz -6 -p T           every file to one gzip stream, T = the CPUs available
#   pigz -6 -p T, sync     the same, then its output synced (the writer fsyncs)
#   writer -threads=T      AES-256, deflated, SHA-256 tags (the defaults)
#   writer -digest=none    the same without integrity tags (deflate, encryption)
#   writer -threads=1      the one-thread form, for the scaling
# Key derivation runs at -rounds=1, since it is not what is measured. Every
# document is decoded once by the reader and compared with the inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
size_mib=1024
files=16
repeat=3
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

reader=$build/reader/tesmera-readerc
writer=$build/writer/tesmera-writerc
for tool in "$reader" "$writer" /usr/bin/time pigz python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (build first; scripts/setup.sh --bench)" >&2; exit 1; }
done

threads=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/tesmera-writer-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))

echo "Making $files PDF-like files, ${size_mib} MiB in all, in $work"
python3 bench/pdf_like.py "$work" "$bytes" "$files"
inputs=("$work"/file*.pdf)
cat "${inputs[@]}" >/dev/null # in the page cache for every run

# Best of $repeat runs of a command under GNU time; prints "seconds peak-KiB cpu-seconds".
best() {
    local log=$work/time.log best_line=""
    for ((run = 0; run < repeat; run++)); do
        /usr/bin/time -f "%e %M %U %S" -o "$log" "$@" >/dev/null
        if [[ -z $best_line ]] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < float(sys.argv[2]) else 1)" \
            "$(cut -d' ' -f1 "$log")" "${best_line%% *}"; then
            best_line=$(awk '{ printf "%s %s %.2f", $1, $2, $3 + $4 }' "$log")
        fi
    done
    echo "$best_line"
}

mbps() { python3 -c "import sys; print('%.0f' % ($bytes / 1e6 / max(float(sys.argv[1]), 1e-9)))" "$1"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / max(float(sys.argv[2]), 1e-9)))" "$1" "$2"; }


check_doc() {
    rm -rf "$work/out" && mkdir "$work/out"
    "$reader" -username=bench -password=bench -outdir="$work/out" "$work/doc.emdf" >/dev/null
    for input in "${inputs[@]}"; do
        cmp -s "$input" "$work/out/$(basename "$input")" || { echo "$1: $(basename "$input") differs" >&2; exit 1; }
    done
    rm -rf "$work/out"
}

echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $threads CPUs available; best of $repeat runs"
printf '\n%-28s %10s %8s %10s %10s %14s %10s %10s\n' step seconds "MB/s" "CPU s" "peak KiB" "output bytes" "/pigz" "/pigz+sync"
read -r psec pkb pcpu < <(best sh -c 'out=$1; shift; exec pigz -6 -p "$0" -c "$@" >"$out"' \
    "$threads" "$work/all.gz" "${inputs[@]}")
printf '%-28s %10s %8s %10s %10s %14s\n' "pigz -6 -p $threads" "$psec" "$(mbps "$psec")" "$pcpu" "$pkb" \
    "$(stat -c %s "$work/all.gz")"
rm -f "$work/all.gz"
# The writer makes its document durable (fsync) before linking it into place;
# pigz leaves that to the system. The same pigz run, then its output synced.
read -r ssec skb scpu < <(best sh -c 'out=$1; shift; pigz -6 -p "$0" -c "$@" >"$out" && exec sync "$out"' \
    "$threads" "$work/all.gz" "${inputs[@]}")
printf '%-28s %10s %8s %10s %10s %14s\n' "pigz -6 -p $threads, sync" "$ssec" "$(mbps "$ssec")" "$scpu" \
    "$skb" "$(stat -c %s "$work/all.gz")"
rm -f "$work/all.gz"

row() {
    local label=$1
    shift
    read -r sec kb cpu < <(best "$writer" -out="$work/doc.emdf" -force -username=bench -password=bench \
        -rounds=1 "$@" "${inputs[@]}")
    local size
    size=$(stat -c %s "$work/doc.emdf")
    check_doc "$label"
    printf '%-28s %10s %8s %10s %10s %14s %10s %10s\n' "$label" "$sec" "$(mbps "$sec")" "$cpu" "$kb" \
        "$size" "$(ratio "$sec" "$psec")" "$(ratio "$sec" "$ssec")"
}
row "writer -threads=$threads" -threads="$threads"
row "writer -digest=none" -threads="$threads" -digest=none
row "writer -threads=1" -threads=1
echo
echo "MB/s counts the ${size_mib} MiB input (10^6 bytes per MB); CPU s is user plus system time;"
echo "peak KiB is the maximum resident set; /pigz is the time against pigz's in this run,"
echo "/pigz+sync against pigz's followed by an fsync of its output, as the writer does."
