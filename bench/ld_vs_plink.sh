#!/bin/sh
# Pairs per second of our LD pass against plink 1.9 on the same haplotypes,
# both on one thread.
#
# bench_ld writes its 20,000 haplotypes x 20,000 loci (5,000 bp apart) as a
# PED/MAP pair of 10,000 individuals; plink turns it into a binary fileset
# (not timed) and then computes D' and r² of every pair less than 100 loci
# and at most 500 kb apart, the pairs of our 500,000 bp window
# (`--r2 dprime --ld-window-r2 0`, one thread). Our figure is the one-thread
# LdPass20000 benchmark of bench_ld. The last line reads
#   pairs/s ours <n> plink <n> ratio <r>
#
# Installs Debian's plink1.9 with apt-get when it is missing. Needs about
# 1 GB of scratch space (TMPDIR) for the PED file.
set -eu
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}

if ! command -v plink1.9 >/dev/null 2>&1; then
    echo "ld_vs_plink: installing plink1.9"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends plink1.9 >/dev/null
fi

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD_DIR" -j 2 --target bench_ld >/dev/null
BENCH="$BUILD_DIR/bench/bench_ld"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ldplink.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

echo "ld_vs_plink: our pass"
"$BENCH" --benchmark_filter='BM_LdPass20000/1/' --benchmark_format=json >"$WORK/ours.json"
OURS=$(sed -n 's/.*"pairs\/s": *\([0-9.eE+-]*\).*/\1/p' "$WORK/ours.json" | head -n 1)
[ -n "$OURS" ] || { echo "ld_vs_plink: no pairs/s in the benchmark output" >&2; exit 1; }

echo "ld_vs_plink: writing the haplotypes as PED/MAP"
"$BENCH" --write-ped="$WORK/hap"
plink1.9 --file "$WORK/hap" --make-bed --threads 1 --out "$WORK/hap" >/dev/null

echo "ld_vs_plink: plink --r2 dprime"
START=$(date +%s.%N)
plink1.9 --bfile "$WORK/hap" --r2 dprime --ld-window 100 --ld-window-kb 500 --ld-window-r2 0 \
    --threads 1 --out "$WORK/ld" >/dev/null
END=$(date +%s.%N)
PAIRS=$(($(wc -l <"$WORK/ld.ld") - 1))

awk -v ours="$OURS" -v pairs="$PAIRS" -v start="$START" -v end="$END" 'BEGIN {
    seconds = end - start
    plink = pairs / seconds
    printf "plink: %d pairs in %.2f s\n", pairs, seconds
    printf "pairs/s ours %.0f plink %.0f ratio %.2f\n", ours, plink, ours / plink
}'
