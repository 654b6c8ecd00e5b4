#!/bin/sh
# Runs the program end to end on small.cfg: a full run through two drops with
# their LD reports, a resume from the first drop (-l 3), then ld mode on that
# drop; then the dataset examples (examples/datasets.cfg: case-control and
# pedigree samples; examples/continuous.cfg: continuous tails and continuous
# pedigrees) advanced to their drop and their datasets written from it. Fails on a non-zero status, on any
# sanitizer report in the program's
# output and on a missing output file.
#
#   tests/e2e/run.sh <path to Radodorur> [work folder]
#
# Meant for builds with sanitizers (CORVANTA_SANITIZE); any build works.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=$1
[ -x "$program" ] || { echo "e2e: no program at $program" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=${2:-}
if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-e2e.XXXXXX")
    trap 'rm -rf "$work"' EXIT
else
    rm -rf "$work"
    mkdir -p "$work"
fi
examples="$here/../../examples"
cp "$here/small.cfg" "$examples/datasets.cfg" "$examples/datasets.tmod" "$examples/continuous.cfg" \
    "$examples/continuous.means" "$work/"
cd "$work"

# Reports end the process at the first finding; the grep below catches any
# that a sanitizer prints without changing the status.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1}"

failed=0
fail() {
    echo "e2e: FAILED: $*" >&2
    failed=1
}

# run <name> <arguments...>: runs the program, keeps its output in <name>.out
run() {
    name=$1
    shift
    status=0
    "$program" "$@" >"$name.out" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        fail "$name: exit status $status"
        tail -n 60 "$name.out" >&2
    fi
    if grep -E -n "ERROR: (Address|Leak|Thread|Memory)Sanitizer|WARNING: ThreadSanitizer|runtime error:|SUMMARY: [A-Za-z]*Sanitizer" "$name.out" >&2; then
        fail "$name: sanitizer report (see $name.out)"
        [ "$status" -eq 0 ] && tail -n 60 "$name.out" >&2
    fi
    grep -q "^Done!" "$name.out" || fail "$name: the run did not finish (no \"Done!\")"
}

# expect <file...>: each file exists and is not empty
expect() {
    for f in "$@"; do
        [ -s "$f" ] || fail "missing or empty output file: $f"
    done
}

p=small.cfg
chroms="c1 c2 c3"

echo "e2e: full run ($program)"
run full "$p"
for g in 0 3 6; do
    expect "$p.$g.saved"
    for c in $chroms; do
        expect "$p.$g.$c.phased" "$p.$g.$c.loc"
    done
done
expect "$p.growth.png" "$p.growth.html" "$p.log" halvex.css
for g in 3 6; do
    expect "$p.Index-sampled-$g.ld.html" "$p.sampled.$g.loc.html"
    for c in $chroms; do
        expect "$p.$g.$c.ld-sampled.html" "$p.$g.$c.ld-sampledsum-dp.png"
    done
done
[ "$(wc -l <"$p.log")" -eq 2 ] || fail "the run log holds $(wc -l <"$p.log") lines, not 2"

# The resume must write the second drop again.
for c in $chroms; do
    rm -f "$p.6.$c.phased" "$p.6.$c.loc"
done
echo "e2e: resume from generation 3"
run resume "$p" -l 3
for c in $chroms; do
    expect "$p.6.$c.phased" "$p.6.$c.loc"
    cmp -s "$p.0.$c.phased" "$p.6.$c.phased" && fail "$p.6.$c.phased equals generation 0"
done
grep -q "Current Generation:  *6" resume.out || fail "resume: did not end at generation 6"

# The complete LD report of a saved generation, on the two workers.
echo "e2e: ld mode on generation 3"
run ld "$p" ld -l 3
expect "$p.Index-3.ld.html" "$p.3.loc.html"
for c in $chroms; do
    expect "$p.3.$c.ld.html"
done

echo "e2e: dataset example, advanced to generation 20, then its datasets"
run advance datasets.cfg
run datasets datasets.cfg datasets -l 20
for d in 1 2 3; do
    expect "datasets.cfg.20.1.$d-clean.vexa" "datasets.cfg.20.1.$d-clean.vexa.map"
    expect "datasets.cfg.20.2.$d-1GE-5PE-2M-noisy.vexa" "datasets.cfg.20.2.$d-1GE-5PE-2M-noisy.vexa.map"
    [ "$(grep -c '^1 ' "datasets.cfg.20.1.$d-clean.vexa")" -eq 200 ] || fail "dataset 1.$d: not 200 cases"
    [ "$(grep -c '^0 ' "datasets.cfg.20.2.$d-1GE-5PE-2M-noisy.vexa")" -eq 300 ] || fail "dataset 2.$d: not 300 controls"
    ped="datasets.cfg.20.3.$d-sibpairs.ped"
    expect "$ped" "$ped.map" "$ped.dat"
    # 50 families: 50 fathers (individual id 1).
    [ "$(awk '$2 == 1' "$ped" | wc -l)" -eq 50 ] || fail "dataset 3.$d: not 50 families"
done

echo "e2e: continuous example, advanced to generation 20, then its datasets"
run advance-continuous continuous.cfg
run datasets-continuous continuous.cfg datasets -l 20
for d in 1 2; do
    expect "continuous.cfg.20.1.$d-tails.vexa" "continuous.cfg.20.2.$d-families.ped" \
        "continuous.cfg.20.2.$d-families.ped.dat"
    [ "$(wc -l <"continuous.cfg.20.1.$d-tails.vexa")" -eq 400 ] || fail "dataset 1.$d: not 400 individuals"
    [ "$(wc -l <"continuous.cfg.20.2.$d-families.ped")" -eq 100 ] || fail "dataset 2.$d: not 20 families of 5"
done

if [ "$failed" -ne 0 ]; then
    echo "e2e: outputs kept in $work" >&2
    trap - EXIT
    exit 1
fi
echo "e2e: passed"
