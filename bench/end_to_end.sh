#!/usr/bin/env bash
# End-to-end throughput of the reader (and the writer) on 1 GiB documents,
# beside plain tools doing part of the same work on the same bytes in the
# same run. Run by hand only; never by ctest. Needs a Release build and
# "scripts/setup.sh --bench" (openssl, GNU time).
#
#   bench/end_to_end.sh [--build DIR] [--size MiB] [--compare-reader PATH]
#
# Documents (all from one PDF-like input: text objects and content streams
# with some incompressible image data; key derivation at -rounds=1, since it
# is not what is measured):
#   stored    AES-256, stored, SHA-256 tags     peer: openssl dgst -sha256
#   deflated  AES-256, deflated, SHA-1 tags     peers: openssl dgst -sha1, and
#             a plain zlib inflate (python3's zlib module) of the same input
#             deflated by zlib at level 6
#   keccak    AES-256, stored, Keccak-256 tags  peer: openssl dgst -sha3-256
#             (OpenSSL 3.0 has no Keccak-256; SHA3-256 runs the same permutation)
# --compare-reader times a second reader binary on the stored document too
# (for instance one built without the flush after every extracted write).
# Data lives under a temporary directory that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
size_mib=1024
compare_reader=""
while (($#)); do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --size) size_mib=$2; shift 2 ;;
    --compare-reader) compare_reader=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

reader=$build/reader/tesmera-readerc
writer=$build/writer/tesmera-writerc
for tool in "$reader" "$writer" /usr/bin/time openssl python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool (build first; scripts/setup.sh --bench)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tesmera-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
bytes=$((size_mib * 1024 * 1024))

echo "Making a ${size_mib} MiB PDF-like input in $work"
python3 bench/pdf_like.py "$work/input.pdf" "$bytes"

# Runs a command under GNU time; prints "seconds peak-KiB".
measure() {
    local log=$work/time.log
    /usr/bin/time -f "%e %M" -o "$log" "$@" >/dev/null
    cat "$log"
}

mbps() { python3 -c "import sys; print('%.0f' % ($bytes / 1e6 / max(float(sys.argv[1]), 1e-9)))" "$1"; }
ratio() { python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) / max(float(sys.argv[2]), 1e-9)))" "$1" "$2"; }

declare -A doc_options=(
    [stored]="-store -digest=sha256"
    [deflated]="-deflate -digest=sha1"
    [keccak]="-store -digest=keccak256"
)
declare -A peer_digest=([stored]=sha256 [deflated]=sha1 [keccak]=sha3-256)

# The same input deflated by zlib (level 6, as the writer does) for the plain inflate.
python3 - "$work/input.pdf" "$work/input.zz" <<'PY'
import sys, zlib
d = zlib.compressobj(6)
with open(sys.argv[1], "rb") as src, open(sys.argv[2], "wb") as dst:
    for chunk in iter(lambda: src.read(1 << 20), b""):
        dst.write(d.compress(chunk))
    dst.write(d.flush())
PY

printf '\n%-9s %-26s %10s %8s %10s\n' document step seconds "MB/s" "peak KiB"
for name in stored deflated keccak; do
    doc=$work/$name.emdf
    read -r wsec wkb < <(measure "$writer" -out="$doc" -username=bench -password=bench -rounds=1 \
        ${doc_options[$name]} "$work/input.pdf")
    printf '%-9s %-26s %10s %8s %10s\n' "$name" "writer" "$wsec" "$(mbps "$wsec")" "$wkb"

    cat "$doc" >/dev/null # same page-cache state for every reader run
    rm -rf "$work/out" && mkdir "$work/out"
    read -r rsec rkb < <(measure "$reader" -username=bench -password=bench -outdir="$work/out" "$doc")
    cmp -s "$work/out/input.pdf" "$work/input.pdf" || { echo "$name: extracted file differs" >&2; exit 1; }
    printf '%-9s %-26s %10s %8s %10s\n' "$name" "reader" "$rsec" "$(mbps "$rsec")" "$rkb"

    read -r dsec dkb < <(measure openssl dgst -"${peer_digest[$name]}" "$work/input.pdf")
    printf '%-9s %-26s %10s %8s %10s   reader/peer time %s\n' "$name" \
        "openssl dgst -${peer_digest[$name]}" "$dsec" "$(mbps "$dsec")" "$dkb" "$(ratio "$rsec" "$dsec")"

    if [[ $name == deflated ]]; then
        read -r zsec zkb < <(measure python3 -c '
import sys, zlib
d = zlib.decompressobj()
with open(sys.argv[1], "rb") as src:
    for chunk in iter(lambda: src.read(1 << 16), b""):
        d.decompress(chunk)
' "$work/input.zz")
        printf '%-9s %-26s %10s %8s %10s   reader/peer time %s\n' "$name" "python3 zlib inflate" \
            "$zsec" "$(mbps "$zsec")" "$zkb" "$(ratio "$rsec" "$zsec")"
        printf '%-9s %-26s %10s\n' "$name" "document size (bytes)" "$(stat -c %s "$doc")"
    fi

    if [[ $name == stored && -n $compare_reader ]]; then
        rm -rf "$work/out" && mkdir "$work/out"
        read -r csec ckb < <(measure "$compare_reader" -username=bench -password=bench \
            -outdir="$work/out" "$doc")
        cmp -s "$work/out/input.pdf" "$work/input.pdf" || { echo "compare reader: extracted file differs" >&2; exit 1; }
        printf '%-9s %-26s %10s %8s %10s   reader/compare time %s\n' "$name" "compare reader" \
            "$csec" "$(mbps "$csec")" "$ckb" "$(ratio "$rsec" "$csec")"
    fi
    rm -rf "$work/out" "$doc"
done
echo
echo "MB/s counts the ${size_mib} MiB input (10^6 bytes per MB); peak KiB is the maximum resident set."

# The five end-to-end ratios (project / anchor, lower is better), in this run.
anchor=$build/bench/zlib_inflate_anchor
if [[ ! -x $anchor ]]; then
    echo "missing $anchor (build the bench targets) for the ratios" >&2
    exit 1
fi
for name in stored deflated; do
    read -r _ _ < <(measure "$writer" -out="$work/$name.emdf" -username=bench -password=bench \
        -rounds=1 ${doc_options[$name]} "$work/input.pdf")
done
cat "$work/stored.emdf" "$work/deflated.emdf" >/dev/null
peak=0
note_peak() { ((${1} > peak)) && peak=$1; return 0; }
best() { python3 -c "import sys; print(min(float(x) for x in sys.argv[1:]))" "$@"; }

# Interleaved repetitions; the best of three of each.
t1=(); a1=(); t2=(); a2=(); t3=(); a3=()
for _ in 1 2 3; do
    read -r sec kb < <(measure "$reader" -test -username=bench -password=bench "$work/stored.emdf")
    t1+=("$sec"); note_peak "$kb"
    read -r sec _ < <(measure openssl dgst -sha256 "$work/stored.emdf"); a1+=("$sec")

    rm -rf "$work/out" && mkdir "$work/out"
    read -r sec kb < <(measure "$reader" -username=bench -password=bench -outdir="$work/out" "$work/stored.emdf")
    t2+=("$sec"); note_peak "$kb"
    rm -f "$work/copy"
    read -r sec _ < <(measure bash -c 'openssl dgst -sha256 "$1" >/dev/null & dd if="$1" of="$2" bs=1M status=none; wait' \
        _ "$work/stored.emdf" "$work/copy")
    a2+=("$sec")

    read -r sec kb < <(measure "$reader" -test -username=bench -password=bench "$work/deflated.emdf")
    t3+=("$sec"); note_peak "$kb"
    read -r zsec _ < <(measure "$anchor" "$work/input.zz")
    read -r hsec _ < <(measure openssl dgst -sha1 "$work/input.pdf")
    a3+=("$(python3 -c "import sys; print('%.2f' % (float(sys.argv[1]) + float(sys.argv[2])))" "$zsec" "$hsec")")
done
rm -rf "$work/out" "$work/copy"

echo
echo "Ratios (best of 3 interleaved runs; project / anchor, lower is better);"
"$reader" -version | grep -E '^(inflate|AES|SHA-1|SHA-256|Adler-32):'
nproc | sed 's/^/cores: /'
printf '(1) -test stored AES-256 SHA-256 / openssl dgst -sha256:            %s s / %s s = %s (targets <= 1.10; pipelined <= 1.05)\n' \
    "$(best "${t1[@]}")" "$(best "${a1[@]}")" "$(ratio "$(best "${t1[@]}")" "$(best "${a1[@]}")")"
printf '(2) extraction of it / dd bs=1M copy beside openssl dgst -sha256:  %s s / %s s = %s (targets <= 1.5; pipelined <= 1.15)\n' \
    "$(best "${t2[@]}")" "$(best "${a2[@]}")" "$(ratio "$(best "${t2[@]}")" "$(best "${a2[@]}")")"
printf '(3) -test deflated SHA-1 / zlib inflate 2K/4K + openssl dgst -sha1: %s s / %s s = %s (targets <= 1.0; pipelined <= 0.8, <= 0.5 with a faster inflate engine)\n' \
    "$(best "${t3[@]}")" "$(best "${a3[@]}")" "$(ratio "$(best "${t3[@]}")" "$(best "${a3[@]}")")"
echo "(4), (5), (6) PBKDF2 rows: bench/bench_kdf (Google Benchmark), run by hand."
printf '(7) peak resident memory of the decodes above: %s KiB (target <= 8192)\n' "$peak"
