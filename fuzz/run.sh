#!/usr/bin/env bash
# Runs harnesses against the sanitized build, FUZZ_SECONDS each (default 60),
# FUZZ_JOBS at a time (default: the number of cores), and prints a table of
# executions, coverage and findings.  With no NAME, every harness.
#
#   fuzz/run.sh [NAME...]          e.g. FUZZ_SECONDS=600 fuzz/run.sh kml gml
#
# Corpora grow in fuzz/corpus/NAME (not committed; the committed seeds are in
# fuzz/seeds/NAME), findings land in fuzz/findings/NAME/, the fuzzers' output
# in fuzz/logs/NAME.log.  Exits 1 when any harness had a finding.
# FUZZ_TIMEOUT (default 30) is the seconds one input may take before it counts
# as a hang: the slowest inputs known, label searches that end at their cell
# cap, take up to 12 s under the sanitizers on a loaded machine (ten to
# fifteen times the plain build's 0.3-0.8 s).  FUZZ_ARGS adds libFuzzer flags.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-$(nproc)}
TIMEOUT=${FUZZ_TIMEOUT:-30}

# NAME  dictionary  max_len
HARNESSES="
loads_text      geometry  4096
loads_struct    geometry  4096
kml             kml       4096
gml             gml       4096
measure         geometry  4096
buildcheck      geometry  4096
mapgrid         mapgrid   256
projection      angle     256
helper_new      srs       4096
helper_project  geometry  4096
helper_screen   screen    4096
astronomy       datetime  256
"
ALL=$(awk 'NF {print $1}' <<<"$HARNESSES")
NAMES=("$@")
[ ${#NAMES[@]} -gt 0 ] || read -r -a NAMES <<<"$(echo $ALL)"
for n in "${NAMES[@]}"; do
    grep -qx "$n" <<<"$ALL" || { echo "fuzz: no harness '$n' (one of: $(echo $ALL))" >&2; exit 2; }
done

bash scripts/sanitize.sh
mkdir -p fuzz/logs

run_one() {
    local name=$1 dict max_len
    read -r _ dict max_len < <(awk -v n="$name" '$1 == n' <<<"$HARNESSES")
    mkdir -p "fuzz/corpus/$name" "fuzz/findings/$name"
    local rc=0 preload=${LD_PRELOAD:-}
    # helper_screen watches what the readers open: the file-open recorder of
    # the sanitized build's tree, preloaded after the sanitizer runtime.
    if [ "$name" = helper_screen ]; then
        local recorder
        recorder=$(find .venv-asan/cmake-build -name libopen_recorder.so -type f -print -quit)
        if [ -z "$recorder" ]; then
            echo "fuzz: no libopen_recorder.so under .venv-asan/cmake-build" >"fuzz/logs/$name.log"
            echo 2 >"fuzz/logs/$name.rc"
            return
        fi
        preload=${preload:+$preload:}$(realpath "$recorder")
    fi
    LD_PRELOAD=$preload scripts/asan-run python "fuzz/fuzz_$name.py" \
        -max_total_time="$SECONDS_EACH" -timeout="$TIMEOUT" -max_len="$max_len" \
        -dict="fuzz/dict/$dict.dict" -artifact_prefix="fuzz/findings/$name/" -print_final_stats=1 \
        ${FUZZ_ARGS:-} "fuzz/corpus/$name" "fuzz/seeds/$name" >"fuzz/logs/$name.log" 2>&1 || rc=$?
    echo "$rc" >"fuzz/logs/$name.rc"
}

touch fuzz/logs/.start
for n in "${NAMES[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
    run_one "$n" &
done
wait

found=0
failed=()
printf '%-16s %12s %8s %8s %8s %6s %5s  %s\n' harness executions exec/s cov ft corpus slow findings
for n in "${NAMES[@]}"; do
    log=fuzz/logs/$n.log
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    corp=$(find "fuzz/corpus/$n" -type f | wc -l)
    # Inputs slower than 10 s are kept as slow-unit-* but are findings only
    # past the timeout.
    files=$(find "fuzz/findings/$n" -type f -newer fuzz/logs/.start ! -name 'slow-unit-*')
    slow=$(find "fuzz/findings/$n" -type f -newer fuzz/logs/.start -name 'slow-unit-*' | wc -l)
    rc=$(cat "fuzz/logs/$n.rc")
    what=""
    if [ "$rc" != 0 ] || [ -n "$files" ]; then
        found=1
        failed+=("$n")
        what="exit $rc: $(grep -m1 -E 'ERROR: |runtime error:|Uncaught Python exception|ALARM:|out-of-memory' "$log" || echo 'see log') $(echo $files)"
    fi
    printf '%-16s %12s %8s %8s %8s %6s %5s  %s\n' "$n" "${execs:-?}" \
        "$( [ -n "$execs" ] && echo $((execs / SECONDS_EACH)) || echo '?')" "${cov:-?}" "${ft:-?}" "$corp" "$slow" "${what:-none}"
done
for n in "${failed[@]}"; do
    echo "== $n: the end of fuzz/logs/$n.log (the input is in its findings directory and printed in Base64)"
    grep -v '^WARNING: Location' "fuzz/logs/$n.log" | tail -60
done
# The plain closing line CI reads, one count per harness.
echo "fuzz: $(( ${#NAMES[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed" | tee fuzz/logs/summary
exit $found
